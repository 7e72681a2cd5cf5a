// Loading rows of a table with the exam table's fields into the server's exam table, all in one
// transaction (dbftool export --postgres).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/record/field_def.h"

namespace server {

class PgConnection;

// Why the table's fields are not the exam table's 13 fields (names, types, widths, decimals),
// in English; empty when they are.
std::string ExamFieldsMismatch(const dbf::TDbfFieldDefs& fields);

class ExamLoader {
 public:
  // Connects, makes the schema at first use, opens the transaction and locks the exam table
  // against other writers; `append` false refuses a table that holds rows (std::runtime_error
  // in English, nothing written).
  ExamLoader(const std::string& setting, bool append);
  ~ExamLoader();  // rolls back what was not committed
  // One row: the record image (the exam table's layout, code page 850) and its remarks (code
  // page 850 bytes).
  void Add(const dbf::TDbfFieldDefs& fields, const uint8_t* record, const std::string& remarks);
  void Commit();
  int64_t RowsBefore() const { return rows_before_; }

 private:
  std::unique_ptr<PgConnection> connection_;
  bool open_ = false;
  int64_t rows_before_ = 0;
};

}  // namespace server
