// The restore from a backup folder.
#include "app/windows/restore.h"

#include <QDir>
#include <QFileInfo>

#include "app/base/settings.h"
#include "app/exam/backup_check.h"
#include "app/exam/exam_table.h"
#include "app/exam/restore_files.h"

namespace app {

namespace {

QString ExamCount(int exams) {
  return exams == 1 ? QStringLiteral("1 examen") : QStringLiteral("%1 examens").arg(exams);
}

}  // namespace

QString RestoreQuestion(const QString& folder, const QDateTime& made, int exams, int current) {
  return QString::fromUtf8(
             "Restaurer la sauvegarde de « %1 », faite le %2 à %3 (%4) ?\n"
             "Les données actuelles (%5) seront remplacées par celles de la sauvegarde.         ")
      .arg(QDir::toNativeSeparators(folder), made.toString(QStringLiteral("dd/MM/yyyy")),
           made.toString(QStringLiteral("HH:mm")), ExamCount(exams),
           current < 0 ? QString::fromUtf8("table illisible") : ExamCount(current));
}

bool TRestore::Run(QWidget* parent, ExamTable& table, const std::function<void()>& closing) {
  const QString title = QString::fromUtf8(kApplicationTitle);
  const QString folder =
      services_.folders->ChooseFolder(parent, QString::fromUtf8(kRestoreBrowserTitle));
  if (folder.isEmpty()) return false;
  const BackupSummary backup = CheckBackup(folder);
  const QString live_table = FindFileIgnoringCase(data_dir_, QString::fromLatin1(kTableName));
  // The live table may be the reason of the restore: one that cannot be read is said so.
  int current = -1;
  try {
    current = table.RestoresItself() ? table.DataSet().RecordCount()
                                     : CountExams(data_dir_, QFileInfo(live_table).fileName());
  } catch (const std::exception&) {
    current = -1;
  }
  if (!services_.boxes->Confirm(parent, title,
                                RestoreQuestion(folder, backup.made, backup.exams, current))) {
    return false;
  }
  if (table.RestoresItself()) {
    // The exam table loads the set itself, in one transaction.
    if (closing) closing();
    table.Close();
    try {
      table.RestoreFrom(backup.table);
    } catch (...) {
      table.Reopen();
      throw;
    }
    table.Reopen();
    services_.boxes->Inform(parent, title,
                            QString::fromUtf8("La sauvegarde a été restaurée (%1).         ")
                                .arg(ExamCount(backup.exams)));
    return true;
  }
  const std::vector<RestoredFile> files = {
      {live_table, backup.table},
      {FindFileIgnoringCase(data_dir_, QStringLiteral("talvoren.dbt")), backup.memo},
      {FindFileIgnoringCase(data_dir_, QStringLiteral("talvoren.mdx")), backup.index}};

  if (closing) closing();
  dbf::TDataSet& ds = table.DataSet();
  dbf::TBookmark mark = ds.Active() && !ds.IsEmpty() ? ds.GetBookmark() : dbf::TBookmark();
  table.Close();  // the application's own dataset: a row being edited is discarded
  try {
    const ExclusiveTableAccess exclusive(live_table);
    RecoverInterruptedRestore(data_dir_);  // what an earlier restore may have left, first
    ReplaceDataFiles(files);
  } catch (...) {
    table.Reopen();  // as before, on the row that was current
    if (!mark.empty() && ds.BookmarkValid(mark)) ds.GotoBookmark(mark);
    throw;
  }
  table.Reopen();  // as a fresh start on the restored files: the first row
  services_.boxes->Inform(parent, title,
                          QString::fromUtf8("La sauvegarde a été restaurée (%1).         ")
                              .arg(ExamCount(backup.exams)));
  return true;
}

}  // namespace app
