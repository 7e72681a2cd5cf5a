// The exam table: the record set the windows show and the filter the exam list switches on,
// opened through the engine's dataset as talvoren.dbf in the data directory, level 4, with the
// index tag NOM on NOM active.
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
};

// Opens the exam table of the data directory (errors leave it: missing table, damage).
using ExamTableOpener = std::function<std::unique_ptr<ExamTable>(const AppSettings& settings)>;

// Opens the table; a missing table fails with the table file's error.
std::unique_ptr<ExamTable> OpenExamTable(const AppSettings& settings);

}  // namespace app
