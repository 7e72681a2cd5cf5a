// Replacing the three live data files of the exam table by a backup's, so that at every
// moment either the earlier set or the restored set can be put together whole, and undoing a
// restore cut short at the next start.
//
// The replacement is the backup's copy-then-rename routine (platform/file_replace.h) with
// fixed names beside each live file NAME (talvoren.dbf, .dbt and .mdx, as they are found):
//
//   NAME.restauration         the backup's copy of the file, complete and synced
//   NAME.avant-restauration   the live file's content kept aside
//
// Steps: copy each backup file to NAME.restauration and sync it; keep each live file as
// NAME.avant-restauration; rename each NAME.restauration to NAME; sync the folder; remove the
// NAME.avant-restauration files. A failure before the end puts every live file back as it was
// and removes the copies.
//
// The restore is done when its last copy has been renamed into place. So at start-up, before
// the table opens: while a NAME.restauration is left, the restore was cut short and is undone
// (each NAME.avant-restauration goes back to NAME, the copies go); with no copy left only the
// removal was cut short, and the NAME.avant-restauration files are removed.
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
  QString live;    // full path of the live file (it may be missing: nothing is kept aside then)
  QString backup;  // full path of the backup's file
};

// Replaces the live files by the backup's (see above). On a failure the live files are as
// they were and ERestoreFailed says why.
void ReplaceDataFiles(const std::vector<RestoredFile>& files);

// The start-up repair of a restore cut short in `data_dir` (see above). Answers what was done
// ("" when there was nothing to do), for the tests.
QString RecoverInterruptedRestore(const QString& data_dir);

// What the person is told of that repair (one French message; "" when nothing was done).
QString RestoreRepairNote(const QString& done);

}  // namespace app
