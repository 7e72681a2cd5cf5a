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
    RecoverInterruptedRestore(settings.data_dir);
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
  void WhileWritersWait(const std::function<void()>& work) override {
    dataset_.WhileWritersWait(work);
  }

 private:
  dbf::TDbfDataset dataset_;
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
