// "Restaurer": brings back a backup of the three data files made by " Sauvegarder ".
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "app/base/services.h"

class QWidget;

namespace app {

class ExamTable;

inline constexpr const char* kRestoreBrowserTitle =
    "Choisissez le dossier de la sauvegarde à restaurer";

// The whole restore: the folder chosen, checked as a sound backup (EBackupRefused otherwise,
// nothing changed), its date and number of exams shown for confirmation beside the live table's
// number; then the application's dataset closed, exclusive access to the table taken (refused while
// another process has it open), the three files replaced (restore_files.h) and the dataset reopened
// on its first row. When anything fails after the dataset was closed, it is reopened on the
// row that was current and the error raised; the files are as they were.
class TRestore {
 public:
  TRestore(QString data_dir, const Services& services)
      : data_dir_(std::move(data_dir)), services_(services) {}
  // Answers whether the backup was restored (false: cancelled or answered No). `closing` runs
  // just before the dataset closes.
  bool Run(QWidget* parent, ExamTable& table, const std::function<void()>& closing = {});

 private:
  QString data_dir_;
  Services services_;
};

// The confirmation text for the backup in `folder`, made at `made`, holding `exams` exams,
// over live data holding `current` exams (-1: the live table cannot be read).
QString RestoreQuestion(const QString& folder, const QDateTime& made, int exams, int current);

}  // namespace app
