// Whether a folder holds a sound backup of the exam table: its three data files, a table the
// engine opens, an index whose tag NOM holds every record once under its own key, and memos
// that read back. Nothing in the folder is changed.
#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace app {

// The names of the three data files in a backup folder (found without regard to case).
inline constexpr const char* kBackupTableName = "Talvoren.dbf";
inline constexpr const char* kBackupMemoName = "Talvoren.dbt";
inline constexpr const char* kBackupIndexName = "Talvoren.mdx";

// A folder refused as a backup; the text says why, in the user's words (French).
class EBackupRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BackupSummary {
  QString table, memo, index;  // full paths of the three files
  QDateTime made;              // when the backup was written (the table's modification time)
  int exams = 0;               // the rows it holds, deleted ones left out
};

// The rows of the table `table_name` in `folder`, deleted ones left out, read through a
// dataset of its own (the table is shared, not changed); the engine's errors leave it.
int CountExams(const QString& folder, const QString& table_name);

// Checks `folder` and describes its backup; EBackupRefused when it is not a sound one.
BackupSummary CheckBackup(const QString& folder);

}  // namespace app
