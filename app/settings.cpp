// The fixed data directory and help file.
#include "app/settings.h"

#include <QDir>

namespace app {

// Derives both settings from one directory: the path is cleaned, then given a trailing slash so
// that file names can be appended directly. "C:/Talvoren" yields "C:/Talvoren/".
AppSettings AppSettings::InDirectory(const QString& dir) {
  AppSettings settings;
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

}  // namespace app
