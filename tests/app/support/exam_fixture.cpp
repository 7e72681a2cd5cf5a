// The exam table fixture.
#include "support/exam_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <cstdio>

#include "app/exam_table.h"
#include "dbf/dbase_memo_file.h"
#include "dbf/dbf_dataset.h"
#include "dbf/index_def.h"

namespace app {

ExamFixture::ExamFixture() : settings_(AppSettings::InDirectory(dir_.path())) {}

ExamFixture::~ExamFixture() { application_.reset(); }

void ExamFixture::InstallTable() {
  QProcess tool;
  tool.start(QStringLiteral(DBFTOOL_PATH), {QStringLiteral("install-data"), dir_.path()});
  ASSERT_TRUE(tool.waitForFinished(30000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  // The memo file, empty, when the delivered data does not bring one.
  const QString memo = settings_.data_dir + "talvoren.dbt";
  if (!QFile::exists(memo)) {
    dbf::TDbaseMemoFile file(memo.toStdString(), dbf::tfDBase4, 512);
    file.SetMode(platform::amExclusiveCreate);
    file.SetAutoCreate(true);
    file.OpenMemoFile();
    file.CloseMemoFile();
  }
}

void ExamFixture::AddRows(const std::vector<Row>& rows) {
  dbf::TDbfDataset ds;
  ds.SetFilePath(settings_.data_dir.toStdString());
  ds.SetTableName(kTableName);
  ds.Open();
  for (const Row& row : rows) {
    ds.Insert();
    for (const auto& [name, text] : row) ds.FieldByName(name)->SetText(text);
    ds.Post();
  }
  ds.Close();
}

std::vector<Row> ExamFixture::ReadRows(bool with_index) {
  dbf::TDbfDataset ds;
  ds.SetFilePath(settings_.data_dir.toStdString());
  ds.SetTableName(kTableName);
  if (with_index) {
    ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
    ds.SetIndexName("NOM");
  }
  ds.ReadOnly = true;
  ds.Open();
  std::vector<Row> rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    Row row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      row[ds.Fields(i)->FieldName()] = ds.Fields(i)->AsString();
    }
    rows.push_back(row);
  }
  ds.Close();
  return rows;
}

bool ExamFixture::FiltersCompile() {
  dbf::TDbfDataset ds;
  ds.SetFilePath(settings_.data_dir.toStdString());
  ds.SetTableName(kTableName);
  ds.ReadOnly = true;
  ds.Open();
  ds.First();
  const std::string nom = ds.IsEmpty() ? std::string() : ds.FieldByName("NOM")->AsString();
  ds.SetFilter("NOM ='" + nom + "'");
  ds.SetFiltered(true);
  ds.First();
  const bool passes = !ds.IsEmpty();
  ds.Close();
  return passes;
}

bool ExamFixture::Start() {
  application_ = std::make_unique<TApplication>(settings_, fakes.Get(), &OpenExamTable);
  const bool started = application_->Start();
  if (!started) {
    for (const ShownBox& box : fakes.boxes.shown) {
      std::fprintf(stderr, "start-up failed: %s\n", box.text.toStdString().c_str());
    }
  }
  return started;
}

}  // namespace app
