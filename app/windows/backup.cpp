// The data file backup.
#include "app/windows/backup.h"

#include <QDir>
#include <filesystem>
#include <system_error>

#include "app/shell/services.h"
#include "app/shell/settings.h"

namespace app {

QString BackupDestination(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

bool TBackup::CopyOne(const QString& name, const QString& folder) const {
  if (folder.isEmpty()) return false;
  const QString source = FindFileIgnoringCase(data_dir_, name);
  const QString destination = BackupDestination(folder, name);
  std::error_code error;
  const bool copied = std::filesystem::copy_file(
      std::filesystem::path(source.toStdString()), std::filesystem::path(destination.toStdString()),
      std::filesystem::copy_options::overwrite_existing, error);
  return copied && !error;
}

bool TBackup::Run(QWidget* parent) {
  const QString folder = folders_->ChooseFolder(parent, QString::fromUtf8(kBackupBrowserTitle));
  const QString title = QString::fromUtf8(kApplicationTitle);
  bool all = CopyOne(QStringLiteral("Talvoren.dbf"), folder);
  if (all) {
    const bool memo = CopyOne(QStringLiteral("Talvoren.dbt"), folder);
    const bool index = CopyOne(QStringLiteral("Talvoren.mdx"), folder);
    all = memo && index;
  }
  if (all) {
    boxes_->Inform(
        parent, title,
        QString::fromUtf8(kBackupDoneText) + folder + QString::fromUtf8(kBackupDoneTail));
  } else {
    boxes_->Warn(parent, title, QString::fromUtf8(kBackupFailedText));
  }
  return all;
}

}  // namespace app
