// Replacing the three live data files of the exam table by a backup's, so that at every
// moment either the earlier set or the restored set can be put together whole, and undoing a
// restore cut short at the next start.
//
// Names beside each live file NAME (talvoren.dbf, .dbt and .mdx, as they are found):
//
//   NAME.restauration         the backup's copy of the file, complete and synced (step 1)
//   NAME.avant-restauration   the live file moved aside (step 2)
//
// Steps: 1 copy each backup file to NAME.restauration and sync it; 2 rename each live file to
// NAME.avant-restauration; 3 rename each NAME.restauration to NAME; 4 sync the folder; 5
// remove the NAME.avant-restauration files. A failure in steps 1 to 4 puts every
// NAME.avant-restauration back as NAME and removes the copies: the files are as before.
//
// The restore is done when its last copy has been renamed into place. So at start-up, before
// the table opens: while a NAME.restauration is left, the restore was cut short and is undone
// (the NAME.avant-restauration files go back, the copies go); with no copy left only step 5
// was cut short, and the NAME.avant-restauration files are removed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dbf {
class TDbfFile;
}

namespace app {

inline constexpr const char* kRestoreCopySuffix = ".restauration";
inline constexpr const char* kBeforeRestoreSuffix = ".avant-restauration";
inline constexpr const char* kRestoreInUseText =
    "La table est ouverte par un autre programme : la sauvegarde n'a pas été restaurée. "
    "Fermez l'autre programme, puis recommencez.";

// A step of the restore failed; the live files were put back. The text is the user's.
class ERestoreFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The live table held open with exclusive access for as long as this object lives, so that
// no other process opens it for writing meanwhile. Refused with ERestoreFailed
// (kRestoreInUseText) while another process has the table open.
class ExclusiveTableAccess {
 public:
  explicit ExclusiveTableAccess(const QString& table_path);
  ~ExclusiveTableAccess();

 private:
  std::unique_ptr<dbf::TDbfFile> file_;
};

// One live file and the backup file that replaces it.
struct RestoredFile {
  QString live;    // full path of the live file (it may be missing: then nothing is moved aside)
  QString backup;  // full path of the backup's file
};

// Runs steps 1 to 5 for `files`. On a failure in steps 1 to 4 the live files are put back and
// ERestoreFailed raised. `step_done` (tests) runs after each step with its number and may
// raise to simulate a failure there.
void ReplaceDataFiles(const std::vector<RestoredFile>& files,
                      const std::function<void(int step)>& step_done = {});

// The start-up repair of a restore cut short in `data_dir` (see above). Answers what was done
// ("" when there was nothing to do), for the tests.
QString RecoverInterruptedRestore(const QString& data_dir);

}  // namespace app
