// A small in-memory table that owns index files in the index tests: fixed-width fields, and a
// key parser that knows single field names (character fields give their bytes, numeric
// fields their value as a float, logical fields a kind no index accepts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/index/index_owner.h"

namespace dbf::testing {

struct TestField {
  std::string name;
  char type;  // 'C', 'N' or 'L'
  int width;
  int offset = 0;
};

class TestTable : public TIndexOwner {
 public:
  explicit TestTable(std::vector<TestField> fields);

  // Appends a record whose fields hold `values` (padded with blanks); returns its number.
  int32_t Append(const std::vector<std::string>& values);
  void Set(int32_t recNo, const std::vector<std::string>& values);
  std::vector<uint8_t> Make(const std::vector<std::string>& values) const;
  const uint8_t* Record(int32_t recNo) const { return records_[recNo - 1].data(); }
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  const std::vector<TestField>& Fields() const { return fields_; }
  std::string FieldText(int32_t recNo, const std::string& field) const;

  int languageDriverId = 0x0E;
  TableFormat format = tfDBase4;
  bool shared = false;

  int LanguageDriverId() override { return languageDriverId; }
  TableFormat Format() override { return format; }
  void CheckExclusiveAccess() override;
  std::unique_ptr<TIndexKeyParser> CreateKeyParser() override;
  const uint8_t* ReadRecordForKey(int32_t recNo) override;

 private:
  std::vector<TestField> fields_;
  int recordSize_ = 1;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<uint8_t> scratch_;
};

}  // namespace dbf::testing
