// The restore's file steps and the start-up repair.
#include "app/exam/restore_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "dbf/table/dbf_file.h"
#include "platform/file_replace.h"
#include "platform/stream.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// Swaps the live data files for those of a backup and, at the next start, settles a swap that was
// cut short. The only record of an unfinished swap is the files left in the data directory: new
// copies under one suffix, earlier files set aside under another. Any copy left means the swap is
// undone; earlier files alone mean it is completed. ReplaceDataFiles and RecoverInterruptedRestore
// must therefore use the same two suffixes.
fs::path PathOf(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

[[noreturn]] void StepFailed(const QString& what, const QString& path, const QString& reason) {
  throw std::runtime_error(QString::fromUtf8("%1 « %2 » : %3")
                               .arg(what, QDir::toNativeSeparators(path), reason)
                               .toStdString());
}

void Rename(const QString& from, const QString& to) {
  std::error_code error;
  // An existing file at the target is replaced, which is how an earlier file takes back the place
  // of a restored one.
  fs::rename(PathOf(from), PathOf(to), error);
  if (error) {
    StepFailed(QString::fromUtf8("Le fichier ne peut pas être renommé"), from,
               QString::fromLocal8Bit(error.message().c_str()));
  }
}

// Whether both names lead to one file (a second link).
bool SameFile(const QString& a, const QString& b) {
  std::error_code error;
  // An error, for instance when the live file is missing, counts as two different files, so the
  // caller goes on to rename.
  return fs::equivalent(PathOf(a), PathOf(b), error) && !error;
}

// Failures are ignored: a leftover keeps its suffix and is found again by the next
// RecoverInterruptedRestore.
void Remove(const QString& path) {
  std::error_code error;
  fs::remove(PathOf(path), error);
}

}  // namespace

ExclusiveTableAccess::ExclusiveTableAccess(const QString& table_path)
    : file_(std::make_unique<dbf::TDbfFile>(QFile::encodeName(table_path).toStdString())) {
  // The mode has to be set before OpenTable, which is where another user of the table shows up as
  // a sharing violation. Only that case becomes ERestoreFailed; other open errors pass through
  // unchanged.
  file_->SetMode(dbf::amExclusiveOpen);
  file_->SetAutoCreate(false);
  try {
    file_->OpenTable();
  } catch (const platform::EFOpenError& e) {
    if (e.SharingViolation()) throw ERestoreFailed(kRestoreInUseText);
    throw;
  }
}

ExclusiveTableAccess::~ExclusiveTableAccess() {
  try {
    file_->CloseTable();
  } catch (...) {
    // closing only releases the access: nothing was written through it
  }
}

void ReplaceDataFiles(const std::vector<RestoredFile>& files) {
  std::vector<platform::FileCopy> copies;
  for (const RestoredFile& file : files) {
    copies.push_back(
        {QFile::encodeName(file.backup).toStdString(), QFile::encodeName(file.live).toStdString()});
  }
  try {
    // The copies run from backup to live, in the order of the list given. Only EFileCopyError is
    // reworded for the user; any other exception leaves as it is.
    platform::CopyFilesReplacing(copies, {kRestoreCopySuffix, kBeforeRestoreSuffix});
  } catch (const platform::EFileCopyError& e) {
    throw ERestoreFailed(
        QString::fromUtf8("La sauvegarde n'a pas été restaurée : le fichier « %1 » n'a pas pu "
                          "être écrit (%2). Les données d'avant sont restées en place.")
            .arg(QDir::toNativeSeparators(QFile::decodeName(e.File().c_str())),
                 QString::fromLocal8Bit(e.Reason().c_str()))
            .toStdString());
  }
}

QString RecoverInterruptedRestore(const QString& data_dir) {
  const QDir dir(data_dir);
  const QString copy_suffix = QString::fromLatin1(kRestoreCopySuffix);
  const QString aside_suffix = QString::fromLatin1(kBeforeRestoreSuffix);
  QStringList copies, asides;
  // The names are listed once, up front, so the renames and removals below do not disturb the
  // loop. Hidden files are included so that a leftover is not missed.
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (entry.endsWith(aside_suffix)) {
      asides << entry;
    } else if (entry.endsWith(copy_suffix)) {
      copies << entry;
    }
  }
  if (copies.isEmpty() && asides.isEmpty()) return QString();
  QString done;
  if (!copies.isEmpty()) {
    // Cut short before its last copy was in place: undone.
    for (const QString& aside : asides) {
      const QString kept = dir.filePath(aside);
      const QString live = dir.filePath(aside.left(aside.size() - aside_suffix.size()));
      // Renaming a file onto another link to itself does nothing and would leave the kept name
      // behind, so that link is removed instead.
      if (SameFile(kept, live)) {
        Remove(kept);  // kept by a second link, never replaced
      } else {
        Rename(kept, live);
      }
    }
    // The copies go last, after every earlier file is back. If this repair is itself interrupted
    // or a rename throws, they still mark the restore as one to undo; without them the next start
    // would take it as done and delete the earlier files.
    for (const QString& copy : copies) Remove(dir.filePath(copy));
    done = QStringLiteral("undone");
  } else {
    // Done but for the removal of the earlier files.
    for (const QString& aside : asides) Remove(dir.filePath(aside));
    done = QStringLiteral("finished");
  }
  // Not synced here: should these renames be lost, the next start makes them again.
  return done;
}

// Expects the exact words returned by RecoverInterruptedRestore, so the two must change together.
// Any other text, including the empty one for no repair, gives no message.
QString RestoreRepairNote(const QString& done) {
  if (done == QLatin1String("undone")) {
    return QString::fromUtf8(
        "Une restauration avait été interrompue : elle a été annulée au démarrage. Les données "
        "sont celles d'avant la restauration.         ");
  }
  if (done == QLatin1String("finished")) {
    return QString::fromUtf8(
        "Une restauration avait été interrompue : elle a été achevée au démarrage. Les données "
        "sont celles de la sauvegarde.         ");
  }
  return QString();
}

}  // namespace app
