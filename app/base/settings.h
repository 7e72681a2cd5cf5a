// The application's built-in settings: data directory, file names, titles and the maker.
#pragma once

#include <QString>

namespace app {

inline constexpr const char* kApplicationTitle = "Talvoren DBF ( Version 1.0 )";
inline constexpr const char* kMainCaption = " TALVOREN DBF ( Version 1.0 , Windows XP )";
inline constexpr const char* kTableName = "talvoren.dbf";
inline constexpr const char* kHelpFileName = "Talvoren.html";
inline constexpr int kSplashPauseMs = 2500;
inline constexpr int kHintHideMs = 2500;

// The maker named in the splash and about windows.
inline constexpr const char* kMakerName = "l'Atelier Talvoren";
inline constexpr const char* kMakerEmail = "contact@talvoren.example";
inline constexpr const char* kMakerWeb = "https://www.talvoren.example/";

// Where the table and the help file live.
struct AppSettings {
  QString data_dir;   // with a trailing separator
  QString help_file;  // full path
  // The fixed directory: $HOME/Talvoren/ (C:\Talvoren\ on Windows).
  static AppSettings Default();
  // The same layout inside another directory (tests).
  static AppSettings InDirectory(const QString& dir);
};

// The file of that name in `dir`, found without regard to case; `dir` + `name` when none is.
QString FindFileIgnoringCase(const QString& dir, const QString& name);

}  // namespace app
