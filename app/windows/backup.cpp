// The data file backup.
#include "app/windows/backup.h"

#include <QFile>
#include <vector>

#include "app/base/services.h"
#include "app/base/settings.h"
#include "app/exam/exam_table.h"
#include "app/exam/restore_files.h"
#include "platform/file_replace.h"

namespace app {

// Both kinds of separator count: "D:/" gives "D:/Talvoren.dbf" and "D:/Copies" gives
// "D:/Copies/Talvoren.dbf".
QString BackupDestination(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

namespace {

// The copy refused: the table's journal holds a write not yet played back.
struct JournalLive {};

}  // namespace

bool TBackup::CopyAll(const QString& folder) const {
  // Cleared first, so that the flag never tells of an earlier call.
  journal_live_ = false;
  if (folder.isEmpty()) return false;
  const QString table = FindFileIgnoringCase(data_dir_, QStringLiteral("Talvoren.dbf"));
  std::vector<platform::FileCopy> copies;
  for (const char* name : {"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}) {
    const QString delivered = QString::fromLatin1(name);
    // The source keeps the spelling found on the disk, while the copy takes the name from the
    // list.
    copies.push_back({QFile::encodeName(FindFileIgnoringCase(data_dir_, delivered)).toStdString(),
                      QFile::encodeName(BackupDestination(folder, delivered)).toStdString()});
  }
  auto copy = [&copies, &table] {
    // Tested inside the callback, thus while the writers wait: an earlier answer could be out of
    // date when the copy starts. The exception leaves the callback before a file is touched.
    if (JournalIsLive(table)) throw JournalLive{};
    platform::CopyFilesReplacing(copies);
  };
  try {
    // A set written by the table itself ends the work here; on false the plain file copy below
    // takes over.
    if (table_ && table_->WriteBackupSet(folder)) return true;
    if (table_) {
      table_->WhileWritersWait(copy);
    } else {
      copy();
    }
  } catch (const platform::EFileCopyError&) {
    return false;
  } catch (const JournalLive&) {
    journal_live_ = true;
    return false;
  }
  return true;
}

bool TBackup::Run(QWidget* parent) {
  const QString folder = folders_->ChooseFolder(parent, QString::fromUtf8(kBackupBrowserTitle));
  const QString title = QString::fromUtf8(kApplicationTitle);
  // A cancelled browser gives an empty folder, which CopyAll refuses, so it ends in the failure
  // box. The journal flag read below belongs to this call.
  const bool copied = CopyAll(folder);
  if (copied) {
    boxes_->Inform(
        parent, title,
        QString::fromUtf8(kBackupDoneText) + folder + QString::fromUtf8(kBackupDoneTail));
  } else {
    boxes_->Warn(parent, title,
                 QString::fromUtf8(journal_live_ ? kBackupJournalText : kBackupFailedText));
  }
  return copied;
}

}  // namespace app
