// The fixed data directory and help file.
#include "app/base/settings.h"

#include <QDir>

namespace app {

AppSettings AppSettings::InDirectory(const QString& dir) {
  AppSettings settings;
  // cleanPath drops a trailing slash, so "/tmp/t" and "/tmp/t/" both give "/tmp/t/". File names
  // can then be appended directly, as the next line does.
  settings.data_dir = QDir::cleanPath(dir) + QLatin1Char('/');
  settings.help_file = settings.data_dir + QLatin1String(kHelpFileName);
  return settings;
}

AppSettings AppSettings::Default() {
#ifdef _WIN32
  return InDirectory(QStringLiteral("C:/Talvoren"));
#else
  return InDirectory(QDir::homePath() + QStringLiteral("/Talvoren"));
#endif
}

QString FindFileIgnoringCase(const QString& dir, const QString& name) {
  const QDir directory(dir);
  const QStringList entries = directory.entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : entries) {
    // When several names differ only in case, the first in the listing's order wins.
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return directory.filePath(entry);
  }
  return directory.filePath(name);
}

}  // namespace app
