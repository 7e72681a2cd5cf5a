// The restore's file steps and the start-up repair.
#include "app/exam/restore_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "dbf/table/dbf_file.h"
#include "platform/stream.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString Suffixed(const QString& path, const char* suffix) {
  return path + QString::fromLatin1(suffix);
}

[[noreturn]] void StepFailed(const QString& what, const QString& path, const QString& reason) {
  throw std::runtime_error(QString::fromUtf8("%1 « %2 » : %3")
                               .arg(what, QDir::toNativeSeparators(path), reason)
                               .toStdString());
}

bool Sync(const QString& path, bool folder) {
#ifdef _WIN32
  (void)path;
  (void)folder;
  return true;
#else
  const int fd = ::open(QFile::encodeName(path).constData(),
                        (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
#endif
}

void Rename(const QString& from, const QString& to) {
  std::error_code error;
  fs::rename(PathOf(from), PathOf(to), error);
  if (error) {
    StepFailed(QString::fromUtf8("Le fichier ne peut pas être renommé"), from,
               QString::fromLocal8Bit(error.message().c_str()));
  }
}

void Remove(const QString& path) {
  std::error_code error;
  fs::remove(PathOf(path), error);
}

}  // namespace

ExclusiveTableAccess::ExclusiveTableAccess(const QString& table_path)
    : file_(std::make_unique<dbf::TDbfFile>(QFile::encodeName(table_path).toStdString())) {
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

void ReplaceDataFiles(const std::vector<RestoredFile>& files,
                      const std::function<void(int step)>& step_done) {
  auto done = [&](int step) {
    if (step_done) step_done(step);
  };
  std::vector<QString> moved_aside;  // live files renamed to NAME.avant-restauration
  std::vector<QString> copies;       // NAME.restauration files written
  try {
    // 1. The backup's files copied beside the live ones, each synced.
    for (const RestoredFile& file : files) {
      const QString copy = Suffixed(file.live, kRestoreCopySuffix);
      Remove(copy);
      copies.push_back(copy);
      std::error_code error;
      fs::copy_file(PathOf(file.backup), PathOf(copy), fs::copy_options::overwrite_existing, error);
      if (error) {
        StepFailed(QString::fromUtf8("Le fichier ne peut pas être copié"), file.backup,
                   QString::fromLocal8Bit(error.message().c_str()));
      }
      if (!Sync(copy, false)) {
        StepFailed(QString::fromUtf8("Le fichier ne peut pas être écrit sur le disque"), copy,
                   QString::fromUtf8("synchronisation impossible"));
      }
    }
    done(1);
    // 2. The live files moved aside.
    for (const RestoredFile& file : files) {
      if (!QFileInfo::exists(file.live)) continue;
      Rename(file.live, Suffixed(file.live, kBeforeRestoreSuffix));
      moved_aside.push_back(file.live);
    }
    done(2);
    // 3. The copies renamed into place.
    for (const RestoredFile& file : files) {
      Rename(Suffixed(file.live, kRestoreCopySuffix), file.live);
    }
    done(3);
    // 4. The folder synced: the renames are on the disk.
    for (const RestoredFile& file : files) {
      const QString folder = QFileInfo(file.live).absolutePath();
      if (!Sync(folder, true)) {
        StepFailed(QString::fromUtf8("Le dossier ne peut pas être écrit sur le disque"), folder,
                   QString::fromUtf8("synchronisation impossible"));
      }
    }
    done(4);
  } catch (const std::exception& e) {
    // Everything put back as it was: the earlier files over whatever was renamed in.
    for (const QString& live : moved_aside) {
      std::error_code error;
      fs::rename(PathOf(Suffixed(live, kBeforeRestoreSuffix)), PathOf(live), error);
    }
    for (const QString& copy : copies) Remove(copy);
    for (const RestoredFile& file : files) Sync(QFileInfo(file.live).absolutePath(), true);
    throw ERestoreFailed(
        QString::fromUtf8("La restauration a échoué, les fichiers d'avant ont été remis en place. "
                          "%1")
            .arg(QString::fromUtf8(e.what()))
            .toStdString());
  }
  // 5. The earlier files removed (what is left here goes at the next start).
  for (const QString& live : moved_aside) Remove(Suffixed(live, kBeforeRestoreSuffix));
  done(5);
}

QString RecoverInterruptedRestore(const QString& data_dir) {
  const QDir dir(data_dir);
  const QString copy_suffix = QString::fromLatin1(kRestoreCopySuffix);
  const QString aside_suffix = QString::fromLatin1(kBeforeRestoreSuffix);
  QStringList copies, asides;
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
      Rename(dir.filePath(aside), dir.filePath(aside.left(aside.size() - aside_suffix.size())));
    }
    for (const QString& copy : copies) Remove(dir.filePath(copy));
    done = QStringLiteral("undone");
  } else {
    // Done but for the removal of the earlier files.
    for (const QString& aside : asides) Remove(dir.filePath(aside));
    done = QStringLiteral("finished");
  }
  Sync(dir.absolutePath(), true);
  return done;
}

}  // namespace app
