// The exam table: the record set the windows show and the filter the exam list switches on,
// opened through the engine's dataset as talvoren.dbf in the data directory, level 4, with the
// index tag NOM on NOM active, or on a PostgreSQL server in the same name order (the windows
// see the same record set either way).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/base/settings.h"
#include "dbf/recordset/dataset.h"

namespace app {

// The main window's dataset: the record set and the filter the exam list switches on.
class ExamTable {
 public:
  virtual ~ExamTable() = default;
  virtual dbf::TDataSet& DataSet() = 0;
  virtual void SetFilter(const std::string& text) = 0;
  virtual void SetFiltered(bool on) = 0;
  // Closes the dataset for a replacement of its files: the filter is switched off and its text
  // dropped first, so that nothing compiled against the files closed outlives them. A row
  // being edited is discarded.
  virtual void Close() = 0;
  // Opens the dataset again on the files as they are now, as a fresh start would: index tag
  // NOM active, no filter, on the first row.
  virtual void Reopen() = 0;
  // What the opening repaired that the person must be told of (a restore cut short), in
  // French; "" when nothing was.
  virtual QString OpeningNote() const { return QString(); }
  // Runs `work` while other processes' writers of the table, memo and index file wait, so
  // that the three files can be copied as one set.
  virtual void WhileWritersWait(const std::function<void()>& work) = 0;
  // Writes the backup set (Talvoren.dbf, .dbt and .mdx) into `folder` itself and answers true,
  // or answers false when the backup set is the three data files of the data directory, which
  // the caller copies (under WhileWritersWait). Raises platform::EFileCopyError on failure.
  virtual bool WriteBackupSet(const QString& /*folder*/) { return false; }
  // True when the exam table loads a backup set itself (RestoreFrom); false when a restore
  // replaces the three data files of the data directory.
  virtual bool RestoresItself() const { return false; }
  // Loads the backup set whose table is `table_path` in place of every row, in one
  // transaction, while the dataset is closed; refused (ERestoreFailed) while another
  // workstation is connected.
  virtual void RestoreFrom(const QString& /*table_path*/) {}
};

// Opens the exam table of the data directory (errors leave it: missing table, damage).
using ExamTableOpener = std::function<std::unique_ptr<ExamTable>(const AppSettings& settings)>;

// The exam table's home: a connection setting for a PostgreSQL server (a postgresql:// URI or a
// key=value conninfo) from the environment variable TALVOREN_DATABASE, else from the first line
// of the file talvoren.database in the data directory (blank lines and lines beginning with #
// skipped); empty: the table talvoren.dbf of the data directory.
inline constexpr const char* kDatabaseVariable = "TALVOREN_DATABASE";
inline constexpr const char* kDatabaseFileName = "talvoren.database";
std::string DatabaseSetting(const AppSettings& settings);

// Opens the exam table of its home: the table (a missing table fails with the table file's
// error) or the server (an unreachable server fails with a French message naming the host).
std::unique_ptr<ExamTable> OpenExamTable(const AppSettings& settings);

// The server's exam table (exam_table_server.cpp).
std::unique_ptr<ExamTable> OpenServerExamTable(const std::string& setting);

}  // namespace app
