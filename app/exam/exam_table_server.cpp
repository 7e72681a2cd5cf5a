// The exam table on a PostgreSQL server: TPgDataset, refreshed when other workstations change
// rows, and its backup written as a table set.
#include <QDir>
#include <QTimer>
#include <memory>

#include "app/base/error_handler.h"
#include "app/exam/exam_table.h"
#include "app/exam/restore_files.h"
#include "app/exam/server_backup.h"
#include "server/pg_connection.h"
#include "server/pg_dataset.h"

namespace app {

namespace {

// How often the server's notifications are looked at: other workstations' changes appear
// within this time in the main window and the exam list.
constexpr int kNotificationPollMs = 250;

inline constexpr const char* kRestoreOthersConnectedText =
    "Un autre poste est connecté au serveur de données : la sauvegarde n'a pas été restaurée. "
    "Fermez Talvoren sur les autres postes, puis recommencez.";

class ServerExamTable : public ExamTable {
 public:
  explicit ServerExamTable(const std::string& setting) : dataset_(setting) {
    dataset_.Open();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kNotificationPollMs);
  }
  dbf::TDataSet& DataSet() override { return dataset_; }
  void SetFilter(const std::string& text) override { dataset_.SetFilter(text); }
  void SetFiltered(bool on) override { dataset_.SetFiltered(on); }
  void Close() override {
    dataset_.SetFiltered(false);
    dataset_.SetFilter(std::string());
    dataset_.Close();
  }
  void Reopen() override {
    dataset_.Open();
    dataset_.First();
  }
  // Writers on the server wait for nothing: each post is one transaction, and the backup
  // reads the rows in one snapshot.
  void WhileWritersWait(const std::function<void()>& work) override { work(); }
  bool WriteBackupSet(const QString& folder) override {
    WriteServerBackup(dataset_.Connection(), folder);
    return true;
  }
  bool RestoresItself() const override { return true; }
  void RestoreFrom(const QString& table_path) override {
    // Alone on the server: no other workstation connected, none with a row in edit; the
    // others that start meanwhile wait until the rows are in place.
    if (!dataset_.WhileAlone([&] { LoadServerBackup(dataset_.Connection(), table_path); })) {
      throw ERestoreFailed(kRestoreOthersConnectedText);
    }
  }

 private:
  // Other workstations' changes are shown; a connection lost while nobody acts is said once,
  // then made again quietly as soon as the server answers.
  void Poll() {
    if (lost_) {
      try {
        dataset_.Connection().EnsureConnected();
        lost_ = false;
      } catch (const std::exception&) {
        return;
      }
    }
    try {
      dataset_.RefreshIfChanged();
    } catch (const std::exception& e) {
      lost_ = dynamic_cast<const server::EServerLost*>(&e) != nullptr;
      timer_.stop();  // the box is modal: no poll meanwhile
      if (ErrorHandler* handler = ErrorHandler::Installed()) handler->Report(nullptr, e);
      timer_.start(kNotificationPollMs);
    }
  }

  server::TPgDataset dataset_;
  QTimer timer_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<ExamTable> OpenServerExamTable(const std::string& setting) {
  return std::make_unique<ServerExamTable>(setting);
}

}  // namespace app
