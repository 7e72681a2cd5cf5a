// The exam table fixture.
#include "support/exam_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <cstdio>

#include "app/exam/exam_table.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"

namespace app {

// Prepares a temporary data directory, fills and reads its table through separate datasets, and
// starts the application on it with the fakes. The settings take their paths from dir_, which
// therefore has to stay declared before settings_. Rows meant to be present at start-up are added
// between InstallTable and Start.
ExamFixture::ExamFixture() : settings_(AppSettings::InDirectory(dir_.path())) {}

ExamFixture::~ExamFixture() { application_.reset(); }

void ExamFixture::InstallTable() {
  QProcess tool;
  tool.start(QStringLiteral(DBFTOOL_PATH), {QStringLiteral("install-data"), dir_.path()});
  // A failed ASSERT only leaves this function; the calling test goes on.
  ASSERT_TRUE(tool.waitForFinished(30000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  ASSERT_TRUE(QFile::exists(settings_.data_dir + "talvoren.dbt"));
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
    // The index is defined and selected before Open, and the loop below then follows it.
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

bool ExamFixture::Start() {
  // The application is kept even when its start fails, so tests can still inspect it.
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
