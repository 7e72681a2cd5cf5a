// Writing the server's rows as a table set.
#include "app/exam/server_backup.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "app/base/settings.h"
#include "app/exam/restore_files.h"
#include "dbf/base/day_number.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"
#include "dbf/table/dbf_file.h"
#include "platform/code_page.h"
#include "platform/file_replace.h"
#include "server/exam_loader.h"
#include "server/exam_schema.h"
#include "server/pg_connection.h"

namespace app {

namespace {

// Carries the exam table between the PostgreSQL server and a dBase table set, in both directions.
// Writing creates an empty table in a work folder, fills it from one query through the engine's
// dataset, closes it, and only then hands the three files to the copy routine; the work folder is
// removed when its object goes out of scope, also after an exception. Loading compares fields and
// code page first, then passes record images to a replacing loader and commits last. The order of
// server::kExamFields ties the table layout, the column list and the row loop together.
constexpr int kFrenchLanguageDriver = 0x0E;  // code page 850, as the delivered table
constexpr int kMemoBlockSize = 512;

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Turns each exam field into a dBase field definition. Mode, format and language driver describe
// the table to be created, so they are set before OpenTable and CreateTable.
void MakeEmptyTable(const std::string& path) {
  dbf::TDbfFieldDefs defs;
  for (const server::ExamField& f : server::kExamFields) {
    dbf::TDbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(f.name);
    def.SetSize(f.width);
    def.SetPrecision(f.decimals);
    def.SetNativeFieldType(f.type);
  }
  dbf::TDbfFile table(path);
  table.SetMode(dbf::amExclusiveCreate);
  table.SetFormatForCreate(dbf::tfDBase4);
  table.SetLanguageDriverForCreate(kFrenchLanguageDriver);
  table.OpenTable();
  table.CreateTable(defs, kMemoBlockSize);
  table.CloseTable();
}

}  // namespace

void WriteServerBackup(server::PgConnection& connection, const QString& folder) {
  QTemporaryDir work(folder + QStringLiteral("/.talvoren-sauvegarde-XXXXXX"));
  if (!work.isValid()) {
    throw platform::EFileCopyError(Native(folder), work.errorString().toStdString());
  }
  const QString table = work.filePath(QStringLiteral("Talvoren.dbf"));
  MakeEmptyTable(Native(table));
  {
    dbf::TDbfDataset ds;
    ds.SetTableName(Native(table));
    ds.Exclusive = true;
    // Posting skips the sync of each row; the single SyncFiles call after the last row does it
    // before the files are copied.
    ds.SyncOnPost = false;
    ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
    ds.SetIndexName("NOM");
    ds.Open();
    std::string columns;
    // Dates and numbers are requested as text in a fixed shape: a D column d becomes to_char(d,
    // 'YYYYMMDD'), an N column n becomes n::text, and other columns are selected as they are.
    for (const server::ExamField& f : server::kExamFields) {
      const std::string c = server::ColumnName(f);
      columns += (columns.empty() ? "" : ", ") + (f.type == 'D'   ? "to_char(" + c + ", 'YYYYMMDD')"
                                                  : f.type == 'N' ? c + "::text"
                                                                  : c);
    }
    server::PgResult rows;
    connection.InTransaction([&] {
      // PostgreSQL accepts this only before the first query of a transaction, so it must stay
      // ahead of the SELECT.
      connection.Exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
      // Rows are inserted in id order, which becomes the table's physical order, the order
      // LoadServerBackup reads back.
      rows = connection.Exec("SELECT " + columns + " FROM talvoren ORDER BY id");
    });
    for (int r = 0; r < rows.Rows(); ++r) {
      ds.Insert();
      for (int i = 0; i < server::kExamFieldCount; ++i) {
        // A null column is not assigned, so the field keeps what Insert gave it.
        if (rows.IsNull(r, i)) continue;
        const server::ExamField& f = server::kExamFields[i];
        dbf::TField* field = ds.FieldByName(f.name);
        const std::string text = rows.Text(r, i);
        if (f.type == 'D') {
          // Cuts the YYYYMMDD text by position: "20240315" gives 2024, 3 and 15. The to_char
          // format above and these offsets must change together.
          field->SetAsDate(dbf::DayNumber(std::atoi(text.substr(0, 4).c_str()),
                                          std::atoi(text.substr(4, 2).c_str()),
                                          std::atoi(text.substr(6, 2).c_str())));
        } else if (f.type == 'N') {
          field->SetAsFloat(std::strtod(text.c_str(), nullptr));
        } else {
          // The server holds only what the table's code page holds (the program checks it);
          // the text goes through the program's code page as a typed value does.
          field->SetText(platform::Utf8ToCodePage(text, 1252));
        }
      }
      ds.Post();
    }
    ds.SyncFiles();
    ds.Close();
  }
  std::vector<platform::FileCopy> copies;
  for (const char* name : {"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}) {
    // The engine's file is found whatever the case of its name, while the destination always gets
    // the spelling listed here.
    const QString made = FindFileIgnoringCase(work.path(), QString::fromLatin1(name));
    QString destination = folder;
    if (!destination.endsWith(QLatin1Char('/'))) destination += QLatin1Char('/');
    copies.push_back({Native(made), Native(destination + QString::fromLatin1(name))});
  }
  platform::CopyFilesReplacing(copies);
}

void LoadServerBackup(server::PgConnection& connection, const QString& table_path) {
  dbf::TDbfDataset ds;
  ds.SetTableName(Native(table_path));
  ds.ReadOnly = true;
  ds.Open();
  const dbf::TDbfFieldDefs& fields = ds.DbfFile()->FieldDefs();
  // Tested before the loader exists, so a refused set leaves the server's rows alone.
  if (!server::ExamFieldsMismatch(fields).empty() ||
      ds.DbfFile()->UseCodePage() != server::kExamCodePage) {
    throw ERestoreFailed(
        "La sauvegarde n'est pas une table d'examens de Talvoren : elle n'a pas été restaurée.");
  }
  dbf::TField* remarks = ds.FieldByName("REMARQUES");
  remarks->SetTransliterate(false);  // the set's own code page 850 bytes
  server::ExamLoader loader(connection, server::ExamLoader::Mode::kReplace);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    loader.Add(fields, ds.ActiveRecordImage(), remarks->AsString());
  }
  loader.Commit();
}

}  // namespace app
