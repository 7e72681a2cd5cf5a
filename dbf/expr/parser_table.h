// What a table expression parser reads of its table: field definitions and record layout.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/record/field_def.h"

namespace dbf {

class TParserTable {
 public:
  virtual ~TParserTable() = default;
  // The field whose name equals `name` upper-cased (ASCII letters), or none.
  virtual const TDbfFieldDef* FindFieldDef(const std::string& name) const = 0;
  // Bytes of one record, deletion flag included.
  virtual int32_t RecordSize() const = 0;
  // Fills a record buffer of RecordSize bytes as for a new record.
  virtual void BlankRecord(uint8_t* record) const = 0;
  // The code page the table's text is stored in.
  virtual int UseCodePage() const = 0;
};

// A table seen through its field definitions alone (the record layout follows the offsets
// and sizes of the fields). The definitions must outlive it.
class TFieldDefsTable : public TParserTable {
 public:
  TFieldDefsTable(const TDbfFieldDefs* fields, int code_page);
  const TDbfFieldDef* FindFieldDef(const std::string& name) const override;
  int32_t RecordSize() const override { return record_size_; }
  void BlankRecord(uint8_t* record) const override;
  int UseCodePage() const override { return code_page_; }

 private:
  const TDbfFieldDefs* fields_;
  int code_page_;
  int32_t record_size_ = 1;
};

// The upper-cased name lookup shared by table implementations.
const TDbfFieldDef* FindFieldDefIn(const TDbfFieldDefs& fields, const std::string& name);

}  // namespace dbf
