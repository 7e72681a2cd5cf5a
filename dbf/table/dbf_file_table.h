// The table file as its expression parsers see it: field definitions and record layout.
#pragma once

#include "dbf/expr/parser_table.h"
#include "dbf/table/dbf_file.h"

namespace dbf {

// Refers to an open table file, which must outlive it.
class TDbfFileTable : public TParserTable {
 public:
  explicit TDbfFileTable(const TDbfFile* file) : file_(file) {}
  const TDbfFieldDef* FindFieldDef(const std::string& name) const override {
    return file_->FindFieldDef(name);
  }
  int32_t RecordSize() const override { return file_->RecordSize(); }
  void BlankRecord(uint8_t* record) const override { file_->BlankRecord(record); }
  int UseCodePage() const override { return file_->UseCodePage(); }

 private:
  const TDbfFile* file_;
};

}  // namespace dbf
