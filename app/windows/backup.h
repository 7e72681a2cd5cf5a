// Copies the three data files of the exam table into a folder the user picks.
#pragma once

#include <QString>

class QWidget;

namespace app {

class FolderBrowser;
class MessageBoxes;

inline constexpr const char* kBackupBrowserTitle = "Choisissez le dossier de sauvegarde";
inline constexpr const char* kBackupDoneText = "Le fichier Talvoren été copié sur ";
inline constexpr const char* kBackupDoneTail = "          ";  // ten blanks after the folder
inline constexpr const char* kBackupFailedText =
    "Le fichier Talvoren n' a pas pu être copié !        ";

// The table, memo and index file, copied in that order as Talvoren.dbf, Talvoren.dbt and
// Talvoren.mdx, each replacing an earlier copy. The sources are found in the data directory
// without regard to case. A failure of any copy is reported with the failure message (the
// memo and index copies are still attempted after the table's succeeded); a cancelled browser
// copies nothing and reports the failure.
class TBackup {
 public:
  TBackup(QString data_dir, FolderBrowser* folders, MessageBoxes* boxes)
      : data_dir_(std::move(data_dir)), folders_(folders), boxes_(boxes) {}

  // The whole backup as the " Sauvegarder " icon runs it; answers whether all three copies
  // were made.
  bool Run(QWidget* parent);

  // Copies one data file (by its delivered name, e.g. "Talvoren.dbt") into `folder`.
  bool CopyOne(const QString& name, const QString& folder) const;

 private:
  QString data_dir_;
  FolderBrowser* folders_;
  MessageBoxes* boxes_;
};

// `folder`, a separator when it does not already end in one, then `name`.
QString BackupDestination(const QString& folder, const QString& name);

}  // namespace app
