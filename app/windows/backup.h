// Copies the three data files of the exam table into a folder the user picks, as one set.
#pragma once

#include <QString>

class QWidget;

namespace app {

class ExamTable;
class FolderBrowser;
class MessageBoxes;

inline constexpr const char* kBackupBrowserTitle = "Choisissez le dossier de sauvegarde";
inline constexpr const char* kBackupDoneText = "Le fichier Talvoren été copié sur ";
inline constexpr const char* kBackupDoneTail = "          ";  // ten blanks after the folder
inline constexpr const char* kBackupFailedText =
    "Le fichier Talvoren n' a pas pu être copié !        ";
inline constexpr const char* kBackupJournalText =
    "La sauvegarde n'a pas été faite : une écriture interrompue de la table n'a pas encore été "
    "réparée. Fermez Talvoren, rouvrez-le, puis recommencez.";

// The table, memo and index file, copied as Talvoren.dbf, Talvoren.dbt and Talvoren.mdx into
// the chosen folder as one set: the three new copies are written complete under temporary
// names first, and only then replace an earlier backup's files; any failure leaves the earlier
// backup exactly as it was and is reported with the failure message. The copy is taken while
// other processes' writers of the table wait (the exam table's WhileWritersWait), so that the
// three files belong together. The sources are found in the data directory without regard to
// case. A cancelled browser copies nothing and reports the failure. The table's rollback journal
// is never copied; while it holds a write not yet played back (checked while the writers
// wait) the three files do not belong together and nothing is copied (kBackupJournalText).
class TBackup {
 public:
  // `table` may be null (no process writes the files: tests).
  TBackup(QString data_dir, ExamTable* table, FolderBrowser* folders, MessageBoxes* boxes)
      : data_dir_(std::move(data_dir)), table_(table), folders_(folders), boxes_(boxes) {}

  // The whole backup as the " Sauvegarder " icon runs it; answers whether the three copies
  // were made.
  bool Run(QWidget* parent);

  // Copies the three data files into `folder` as one set; false (nothing changed) on failure.
  bool CopyAll(const QString& folder) const;
  // Whether the last CopyAll copied nothing because the table's journal was live.
  bool JournalWasLive() const { return journal_live_; }

 private:
  mutable bool journal_live_ = false;
  QString data_dir_;
  ExamTable* table_;
  FolderBrowser* folders_;
  MessageBoxes* boxes_;
};

// `folder`, a separator when it does not already end in one, then `name`.
QString BackupDestination(const QString& folder, const QString& name);

}  // namespace app
