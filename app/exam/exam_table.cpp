// The exam table through TDbfDataset.
#include "app/exam/exam_table.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdlib>

#include "app/exam/restore_files.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"

namespace app {

namespace {

class DbfExamTable : public ExamTable {
 public:
  explicit DbfExamTable(const AppSettings& settings) {
    // A restore cut short is undone (or finished) before the table opens.
    opening_note_ = RestoreRepairNote(RecoverInterruptedRestore(settings.data_dir));
    // The delivered table is talvoren.dbf; it is found without regard to case.
    const QString table = QFileInfo(FindFileIgnoringCase(settings.data_dir, kTableName)).fileName();
    dataset_.SetFilePath(settings.data_dir.toStdString());
    dataset_.SetTableName(table.toStdString());
    dataset_.SetTableLevel(4);
    dataset_.AddIndexDef("NOM", "NOM", dbf::ixExpression);
    dataset_.SetIndexName("NOM");
    dataset_.Open();  // stored as active: opens while the main window loads
  }
  dbf::TDataSet& DataSet() override { return dataset_; }
  void SetFilter(const std::string& text) override { dataset_.SetFilter(text); }
  void SetFiltered(bool on) override { dataset_.SetFiltered(on); }
  QString OpeningNote() const override { return opening_note_; }
  void Close() override {
    // A filter compiled when the dataset opens is read with other text rules than one set on
    // an open dataset: a text left here would be compiled at the reopening under the first
    // rules, and the exam list would find no row of the person.
    dataset_.SetFiltered(false);
    dataset_.SetFilter(std::string());
    dataset_.Close();
  }
  void Reopen() override {
    dataset_.Open();
    dataset_.First();
  }
  void WhileWritersWait(const std::function<void()>& work) override {
    dataset_.WhileWritersWait(work);
  }

 private:
  dbf::TDbfDataset dataset_;
  QString opening_note_;
};

}  // namespace

std::string DatabaseSetting(const AppSettings& settings) {
  if (const char* variable = std::getenv(kDatabaseVariable); variable && *variable) {
    return variable;
  }
  QFile file(FindFileIgnoringCase(settings.data_dir, QString::fromLatin1(kDatabaseFileName)));
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error("Le fichier " + QFile::encodeName(file.fileName()).toStdString() +
                             " ne peut pas être lu : " + file.errorString().toStdString());
  }
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) return line.toStdString();
  }
  return {};
}

std::unique_ptr<ExamTable> OpenExamTable(const AppSettings& settings) {
  const std::string setting = DatabaseSetting(settings);
  if (!setting.empty()) return OpenServerExamTable(setting);
  return std::make_unique<DbfExamTable>(settings);
}

}  // namespace app
