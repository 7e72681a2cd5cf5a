// Copying the delivered data into a new data folder, whole or not at all.
#include "app/install/first_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/base/settings.h"

namespace app {

// Gives a new user a data folder filled from the delivered files, which sit in share/talvoren
// beside the program's folder: /usr/bin leads to /usr/share/talvoren. InstallDeliveredData copies
// into a hidden staging folder next to the target and renames it at the end, so the target name
// never shows a half-made copy. Failures go through Fail, and the staging object then deletes its
// folder.
QString DeliveredDataDir() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../share/talvoren"));
}

namespace {

[[noreturn]] void Fail(const QString& data_dir) {
  throw std::runtime_error(
      QStringLiteral("Les fichiers de Talvoren n'ont pas pu être installés dans %1.")
          .arg(QDir::toNativeSeparators(QDir::cleanPath(data_dir)))
          .toStdString());
}

}  // namespace

bool InstallDeliveredData(const QString& data_dir, const QString& delivered_dir) {
  const QString target = QDir::cleanPath(data_dir);
  // exists() follows links and answers false for a dangling one, so isSymLink() is needed to leave
  // such a link untouched as well.
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return false;
  const QDir source(delivered_dir);
  if (!QFileInfo(source.filePath(QLatin1String(kTableName))).isFile()) return false;

  const QString parent = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(parent)) Fail(target);
  // Staging shares the target's parent so that the final rename stays a plain rename within one
  // directory. For /home/u/talvoren it is /home/u/.talvoren- plus six random characters.
  QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(target).fileName() +
                        QStringLiteral("-XXXXXX"));
  if (!staging.isValid()) Fail(target);
  const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& file : files) {
    const QString copy = staging.filePath(file.fileName());
    if (!QFile::copy(file.absoluteFilePath(), copy)) Fail(target);
    // The user's own files: readable and writable by the user, whatever the delivered mode.
    if (!QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
      Fail(target);
    }
  }
  // The staging folder is private (0700); the data folder gets the usual rights.
  QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
  if (!QDir().rename(staging.path(), target)) Fail(target);
  // Until the rename, automatic removal cleans up after each Fail. From here the folder is the
  // user's data and no longer the staging object's to delete.
  staging.setAutoRemove(false);
  return true;
}

}  // namespace app
