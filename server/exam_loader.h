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
  enum class Mode {
    kIntoEmpty,  // a table that holds rows is refused (std::runtime_error in English)
    kAppend,     // the rows are added to those the table holds
    kReplace,    // the rows the table holds are deleted first (in the same transaction)
  };
  // Connects (dbftool's English messages), makes the schema at first use, opens the
  // transaction and locks the exam table against other writers.
  ExamLoader(const std::string& setting, Mode mode);
  // The same on a connection of the caller's (which must stay open meanwhile).
  ExamLoader(PgConnection& connection, Mode mode);
  ~ExamLoader();  // rolls back what was not committed
  // One row: the record image (the exam table's layout, code page 850) and its remarks (code
  // page 850 bytes).
  void Add(const dbf::TDbfFieldDefs& fields, const uint8_t* record, const std::string& remarks);
  void Commit();
  int64_t RowsBefore() const { return rows_before_; }

 private:
  void Begin(Mode mode);

  std::unique_ptr<PgConnection> own_;
  PgConnection* connection_;
  bool open_ = false;
  int64_t rows_before_ = 0;
};

}  // namespace server
