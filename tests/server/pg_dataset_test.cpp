// The exam table on a PostgreSQL server: the same record set as the table mode (fields, name
// order, filter, search, edits), the schema made at first use, the row locks between two real
// processes, the version check against a writer that takes no lock, the live refresh, a server
// restarted under a running dataset, and the refused settings. One server for the program,
// one database per test.
#include "server/pg_dataset.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"
#include "platform/code_page.h"
#include "server/connection_setting.h"
#include "server/exam_schema.h"
#include "server/pg_connection.h"
#include "tools/support/postgres_server.h"

namespace {

using server::TPgDataset;
using testing_support::PostgresServer;
using testing_support::TempDir;

PostgresServer& Server() {
  static PostgresServer server;
  return server;
}

// A new empty database of the program's server; answers its connection setting.
std::string NewDatabase() {
  static int count = 0;
  const std::string name = "exams" + std::to_string(++count);
  server::PgConnection admin(Server().Conninfo());
  admin.Exec("CREATE DATABASE " + name);
  return Server().Conninfo(name);
}

// Text in the program's code page (the windows' ANSI text) from the UTF-8 of this file.
std::string Ansi(const std::string& utf8) { return platform::Utf8ToCodePage(utf8, 1252); }

// Polls `done` for up to a generous minute.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void AddExam(dbf::TDataSet& ds, const std::string& nom, const std::string& prenom,
             const std::string& actuel = "70,5") {
  ds.Insert();
  ds.FieldByName("NOM")->SetText(nom);
  ds.FieldByName("PRENOM")->SetText(prenom);
  ds.FieldByName("TAILLE")->SetText("170");
  ds.FieldByName("ACTUEL")->SetText(actuel);
  ds.Post();
}

// The rows in the dataset's order as "NOM|PRENOM".
std::vector<std::string> Rows(dbf::TDataSet& ds) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName("NOM")->AsString() + "|" + ds.FieldByName("PRENOM")->AsString());
    ds.Next();
  }
  return out;
}

std::string Current(dbf::TDataSet& ds) {
  if (ds.IsEmpty()) return "(none)";
  return ds.FieldByName("NOM")->AsString() + "|" + ds.FieldByName("PRENOM")->AsString();
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The table mode's exam table: the delivered table made by dbftool, opened as the application
// opens it (tag NOM active).
class TableHome {
 public:
  TableHome() {
    const std::string command =
        std::string(DBFTOOL_PATH) + " install-data '" + dir_.path() + "/data' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "dbftool install-data failed";
    dataset_.SetFilePath(dir_.path() + "/data/");
    dataset_.SetTableName("talvoren.dbf");
    dataset_.SetTableLevel(4);
    dataset_.AddIndexDef("NOM", "NOM", dbf::ixExpression);
    dataset_.SetIndexName("NOM");
    dataset_.Open();
  }
  dbf::TDbfDataset& DataSet() { return dataset_; }

 private:
  TempDir dir_;
  dbf::TDbfDataset dataset_;
};

class PgDatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server().Running()) << Server().Error();
    setting_ = NewDatabase();
  }
  std::unique_ptr<TPgDataset> Open() {
    auto ds = std::make_unique<TPgDataset>(setting_);
    ds->Open();
    return ds;
  }
  // Runs SQL as a writer that knows nothing of the program (psql).
  std::string Psql(const std::string& sql) {
    std::string out;
    const std::string db = setting_.substr(setting_.rfind('=') + 1);
    EXPECT_EQ(Server().Psql("-At -d " + db + " -c \"" + sql + "\"", out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string setting_;
};

// ---- The schema ----

TEST_F(PgDatasetTest, SchemaIsMadeAtFirstUseVersionedAndTyped) {
  auto ds = Open();
  EXPECT_EQ(Psql("SELECT string_agg(version::text, ',') FROM talvoren_schema_versions"), "1");
  EXPECT_EQ(
      Psql("SELECT collprovider::text || ':' || colliculocale FROM pg_collation WHERE collname = "
           "'talvoren_fr'"),
      "i:fr-FR");
  EXPECT_EQ(Psql("SELECT string_agg(column_name || ' ' || data_type || ' ' || "
                 "coalesce(character_maximum_length::text, '') || coalesce(numeric_precision || "
                 "'.' || numeric_scale, ''), ',' ORDER BY ordinal_position) FROM "
                 "information_schema.columns WHERE table_name = 'talvoren'"),
            "id bigint 64.0,version bigint 64.0,nom character varying 30,prenom character "
            "varying 30,naissance date ,examen date ,taille numeric 3.0,actuel numeric 5.2,ideal "
            "numeric 6.2,minimal numeric 6.2,maximal numeric 6.2,difference numeric "
            "7.2,pourcent numeric 9.2,rapport numeric 9.4,remarques text ");
  EXPECT_EQ(Psql("SELECT indexdef FROM pg_indexes WHERE indexname = 'talvoren_nom'"),
            "CREATE INDEX talvoren_nom ON public.talvoren USING btree (nom, id)");
  // A second workstation finds the schema made and adds nothing.
  auto other = Open();
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren_schema_versions"), "1");
}

TEST_F(PgDatasetTest, BoundsOfTheNumbersAreThoseOfTheirFields) {
  auto ds = Open();
  struct Case {
    const char* sql_value;
    bool accepted;
  } cases[] = {{"999.99", true}, {"-99.99", true}, {"1000.00", false}, {"-100.00", false}};
  for (const Case& c : cases) {
    std::string out;
    const std::string db = setting_.substr(setting_.rfind('=') + 1);
    const int status = Server().Psql(
        "-d " + db + " -c \"INSERT INTO talvoren (actuel) VALUES (" + c.sql_value + ")\"", out);
    EXPECT_EQ(status == 0, c.accepted) << c.sql_value << ": " << out;
  }
}

// ---- The same record set as the table mode ----

TEST_F(PgDatasetTest, FieldsAreTheTablesFields) {
  TableHome table;
  auto ds = Open();
  const auto& a = table.DataSet().FieldDefs();
  const auto& b = ds->FieldDefs();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].data_type, b[i].data_type) << a[i].name;
    EXPECT_EQ(a[i].size, b[i].size) << a[i].name;
    EXPECT_EQ(a[i].precision, b[i].precision) << a[i].name;
  }
}

// French names in both homes: the same order, the same search answers, the same filter.
class BothHomes : public PgDatasetTest {
 protected:
  void SetUp() override {
    PgDatasetTest::SetUp();
    pg_ = Open();
    const char* names[][2] = {
        {"DURAND", "Paul"},    {"Dupont", "Jean"},  {"DU PONT", "Luc"},  {"ÉRIC", "Marc"},
        {"eric", "Anne"},      {"ERIC", "Zoé"},     {"D'ARTAGNAN", "C"}, {"ÈVE", "Adam"},
        {"ZOLA", "Émile"},     {"DURAND", "paul"},  {"DURAND", "Paul"},  {"dupond", "Léa"},
        {"ÉLODIE", "X"},       {"ELODIE", "Y"},     {"Ça", "Va"},        {"CA", "Vient"},
        {"DÜRER", "Albrecht"}, {"DUBOIS", "Marie"}, {"", "Sans nom"},    {"DE LA TOUR", "G"},
        {"DELATOUR", "H"},     {"MÜLLER", "K"},     {"MULLER", "L"},     {"œuvre", "refusé"},
    };
    for (auto& n : names) {
      AddExam(table_.DataSet(), Ansi(n[0]), Ansi(n[1]));
      AddExam(*pg_, Ansi(n[0]), Ansi(n[1]));
    }
  }
  TableHome table_;
  std::unique_ptr<TPgDataset> pg_;
};

TEST_F(BothHomes, NameOrderIsTheTablesOrder) {
  const auto expected = Rows(table_.DataSet());
  EXPECT_EQ(Rows(*pg_), expected);
  EXPECT_EQ(pg_->RecordCount(), table_.DataSet().RecordCount());
}

TEST_F(BothHomes, SearchFindsTheSameRow) {
  struct Case {
    const char* value;
    dbf::TLocateOptions options;
  } cases[] = {
      {"du", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"DU", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"dur", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"é", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"e", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"ç", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"mu", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"zz", dbf::loCaseInsensitive | dbf::loPartialKey},
      {"Dupont", 0},
      {"dupont", 0},
      {"DU", dbf::loPartialKey},
      {"eric", dbf::loCaseInsensitive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    table_.DataSet().First();
    pg_->First();
    const bool in_table = table_.DataSet().Locate("NOM", {dbf::TVariant(Ansi(c.value))}, c.options);
    const bool on_server = pg_->Locate("NOM", {dbf::TVariant(Ansi(c.value))}, c.options);
    EXPECT_EQ(on_server, in_table);
    EXPECT_EQ(Current(*pg_), Current(table_.DataSet()));
  }
}

TEST_F(BothHomes, PersonFilterKeepsTheSameRows) {
  const std::string filters[] = {
      "NOM =\"DURAND\" AND PRENOM =\"Paul\"",     "NOM =\" \" AND PRENOM =\"Sans nom\"",
      Ansi("NOM =\"ÉRIC\" AND PRENOM =\"Marc\""), "NOM =\"D\" + '\"' + \"X\" AND PRENOM =\"Y\"",
      "NOM =\"DURAND \" AND PRENOM =\"Paul\"",
  };
  for (const std::string& f : filters) {
    SCOPED_TRACE(f);
    table_.DataSet().SetFilter(f);
    table_.DataSet().SetFiltered(true);
    pg_->SetFilter(f);
    pg_->SetFiltered(true);
    EXPECT_EQ(Rows(*pg_), Rows(table_.DataSet()));
    // The row count is that of the whole table in both.
    EXPECT_EQ(pg_->RecordCount(), table_.DataSet().RecordCount());
    table_.DataSet().SetFiltered(false);
    pg_->SetFiltered(false);
  }
}

TEST_F(BothHomes, ValuesAreCheckedAsTheTableChecksThem) {
  const char* values[] = {"1000", "-100", "99999999", "abc"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    table_.DataSet().First();
    pg_->First();
    table_.DataSet().Edit();
    pg_->Edit();
    const std::string in_table =
        ErrorOf([&] { table_.DataSet().FieldByName("ACTUEL")->SetText(v); });
    const std::string on_server = ErrorOf([&] { pg_->FieldByName("ACTUEL")->SetText(v); });
    EXPECT_FALSE(in_table.empty());
    EXPECT_EQ(on_server, in_table);
    table_.DataSet().Cancel();
    pg_->Cancel();
  }
  // A character the table's code page cannot hold becomes what the table would store.
  EXPECT_EQ(pg_->StorageCodePage(), table_.DataSet().StorageCodePage());
  EXPECT_EQ(Rows(*pg_), Rows(table_.DataSet()));
}

// One step of a session, done alike on both homes; then the current row, the rows in order
// and the error, if any, must be the same.
struct Step {
  const char* what;
  std::function<void(dbf::TDataSet&)> action;
};

// Makes the first row whose name is `nom` (and first name `prenom`) current.
void Find(dbf::TDataSet& ds, const std::string& nom, const std::string& prenom) {
  if (!ds.Locate("NOM;PRENOM", {dbf::TVariant(Ansi(nom)), dbf::TVariant(Ansi(prenom))}, 0))
    throw std::runtime_error("no row " + nom + "|" + prenom);
}

void Put(dbf::TDataSet& ds, const char* field, const std::string& text) {
  ds.FieldByName(field)->SetText(Ansi(text));
}

// The rows after the current one, walked with Next to the end, then back with Prior to it:
// the neighbours the grid shows.
std::string Around(dbf::TDataSet& ds) {
  std::string out = Current(ds) + " >";
  int steps = 0;
  for (ds.Next(); !ds.Eof() && steps < 3; ds.Next(), ++steps) out += " " + Current(ds);
  out += " <";
  while (steps-- > 0) {
    ds.Prior();
    out += " " + Current(ds);
  }
  return out;
}

void RunOnBothHomes(dbf::TDataSet& table, dbf::TDataSet& pg, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string in_table = ErrorOf([&] { step.action(table); });
    const std::string on_server = ErrorOf([&] { step.action(pg); });
    EXPECT_EQ(on_server, in_table);
    EXPECT_EQ(pg.State(), table.State());
    EXPECT_EQ(Current(pg), Current(table));
    if (table.State() != dbf::TDataSetState::dsBrowse) continue;
    EXPECT_EQ(Around(pg), Around(table));
    EXPECT_EQ(Rows(pg), Rows(table));
  }
}

TEST_F(BothHomes, PostAndCancelLeaveTheSameRowsInTheSameOrder) {
  RunOnBothHomes(table_.DataSet(), *pg_,
                 {
                     {"a new name moves the row to its place in the order",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "DURAND", "paul");
                        ds.Edit();
                        Put(ds, "NOM", "ÉTIENNE");
                        ds.Post();
                      }},
                     {"an edit cancelled leaves the row as it was",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "ZOLA", "Émile");
                        ds.Edit();
                        Put(ds, "NOM", "AAA");
                        Put(ds, "REMARQUES", "rien");
                        ds.Cancel();
                      }},
                     {"an insert cancelled shows the row that was current",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "ÈVE", "Adam");
                        ds.Insert();
                        Put(ds, "NOM", "BBB");
                        ds.Cancel();
                      }},
                     {"a posted insert is current at its place",
                      [](dbf::TDataSet& ds) {
                        ds.Insert();
                        Put(ds, "NOM", "DUPONT");
                        Put(ds, "PRENOM", "Zoé");
                        Put(ds, "TAILLE", "180");
                        ds.Post();
                      }},
                     {"a value refused at post leaves the edit open",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "Dupont", "Jean");
                        ds.Edit();
                        Put(ds, "TAILLE", "1000");
                      }},
                     {"the edit open cancelled", [](dbf::TDataSet& ds) { ds.Cancel(); }},
                     {"a delete makes the next row current",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "DU PONT", "Luc");
                        ds.Delete();
                      }},
                     {"the last row deleted makes the one before current",
                      [](dbf::TDataSet& ds) {
                        ds.Last();
                        ds.Delete();
                      }},
                     {"names edited to equal ones keep the order in which they were added",
                      [](dbf::TDataSet& ds) {
                        Find(ds, "ELODIE", "Y");
                        ds.Edit();
                        Put(ds, "NOM", "DURAND");
                        ds.Post();
                      }},
                 });
}

TEST_F(BothHomes, BookmarksComeBackToTheSameRowThroughEditsAndDeletes) {
  dbf::TBookmark table_mark, pg_mark;
  auto mark = [&](dbf::TDataSet& ds) {
    (&ds == pg_.get() ? pg_mark : table_mark) = ds.GetBookmark();
  };
  auto back = [&](dbf::TDataSet& ds) { ds.GotoBookmark(&ds == pg_.get() ? pg_mark : table_mark); };
  auto valid = [&](dbf::TDataSet& ds) {
    if (!ds.BookmarkValid(&ds == pg_.get() ? pg_mark : table_mark))
      throw std::runtime_error("the bookmark is no longer valid");
  };
  RunOnBothHomes(table_.DataSet(), *pg_,
                 {
                     {"a bookmark on a row among equal names",
                      [&](dbf::TDataSet& ds) {
                        Find(ds, "DURAND", "Paul");
                        ds.Next();
                        mark(ds);
                      }},
                     {"back to it from the first row",
                      [&](dbf::TDataSet& ds) {
                        ds.First();
                        back(ds);
                        valid(ds);
                      }},
                     {"back to it once its name has moved it",
                      [&](dbf::TDataSet& ds) {
                        ds.Edit();
                        Put(ds, "NOM", "ZZZ");
                        ds.Post();
                        ds.First();
                        back(ds);
                        valid(ds);
                      }},
                     // (A deleted row's bookmark: the table's stays valid, its record still
                     // in the file, marked; the server's does not. Checked apart.)
                     {"the row after a deleted one is current",
                      [&](dbf::TDataSet& ds) {
                        back(ds);
                        ds.Delete();
                      }},
                 });
}

TEST_F(BothHomes, AFilterShowsTheSameRowsWhereverTheCursorGoes) {
  auto filter = [](const std::string& text) {
    return [text](dbf::TDataSet& ds) {
      auto* table = dynamic_cast<dbf::TDbfDataset*>(&ds);
      if (table) {
        table->SetFilter(Ansi(text));
        table->SetFiltered(true);
      } else {
        auto& pg = dynamic_cast<TPgDataset&>(ds);
        pg.SetFilter(Ansi(text));
        pg.SetFiltered(true);
      }
    };
  };
  RunOnBothHomes(table_.DataSet(), *pg_,
                 {
                     {"one person's exams", filter("NOM =\"DURAND\" AND PRENOM =\"Paul\"")},
                     {"from the last back to the first",
                      [](dbf::TDataSet& ds) {
                        ds.Last();
                        ds.Prior();
                      }},
                     {"a search finds a row the filter shows",
                      [](dbf::TDataSet& ds) { Find(ds, "DURAND", "Paul"); }},
                     {"a search for a row the filter hides finds nothing",
                      [](dbf::TDataSet& ds) { Find(ds, "ZOLA", "Émile"); }},
                     {"a row edited out of the filter",
                      [](dbf::TDataSet& ds) {
                        ds.First();
                        ds.Edit();
                        Put(ds, "PRENOM", "Pierre");
                        ds.Post();
                      }},
                     {"a name with an accent", filter("NOM =\"ÉRIC\"")},
                     {"no row", filter("NOM =\"PERSONNE\"")},
                 });
}

TEST_F(BothHomes, TheRowIdOrderIsTheTablesPhysicalOrder) {
  auto physical = [](bool on) {
    return [on](dbf::TDataSet& ds) {
      if (auto* table = dynamic_cast<dbf::TDbfDataset*>(&ds)) {
        table->SetIndexName(on ? "" : "NOM");
      } else {
        dynamic_cast<TPgDataset&>(ds).SetRowIdOrder(on);
      }
    };
  };
  auto search = [](const char* value, dbf::TLocateOptions options) {
    return [value, options](dbf::TDataSet& ds) {
      ds.First();
      if (!ds.Locate("NOM", {dbf::TVariant(Ansi(value))}, options))
        throw std::runtime_error("not found");
    };
  };
  RunOnBothHomes(
      table_.DataSet(), *pg_,
      {
          {"on a row of the name order", [](dbf::TDataSet& ds) { Find(ds, "ÈVE", "Adam"); }},
          {"the order of addition, the row kept", physical(true)},
          {"the first name that begins with du, in that order",
           search("du", dbf::loCaseInsensitive | dbf::loPartialKey)},
          {"the first ERIC, in that order", search("eric", dbf::loCaseInsensitive)},
          {"an edit keeps the row's place",
           [](dbf::TDataSet& ds) {
             ds.Edit();
             Put(ds, "NOM", "AAA");
             ds.Post();
           }},
          {"an insert comes last",
           [](dbf::TDataSet& ds) {
             ds.Insert();
             Put(ds, "NOM", "ABEL");
             ds.Post();
           }},
          {"the name order again, the row kept", physical(false)},
          {"the first name that begins with du, in the name order",
           search("du", dbf::loCaseInsensitive | dbf::loPartialKey)},
      });
}

// ---- Editing ----

TEST_F(PgDatasetTest, PostCancelAndDeleteAsTheTableDoes) {
  auto ds = Open();
  AddExam(*ds, "MARTIN", "Paul", "81,25");
  ds->First();
  ds->Edit();
  ds->FieldByName("REMARQUES")->SetText(Ansi("Première visite"));
  ds->FieldByName("EXAMEN")->SetText("21/12/2026");
  ds->Post();
  EXPECT_EQ(Psql("SELECT nom || ' ' || actuel || ' ' || examen || ' ' || remarques FROM talvoren"),
            "MARTIN 81.25 2026-12-21 Première visite");
  EXPECT_EQ(ds->FieldByName("REMARQUES")->AsString(), Ansi("Première visite"));
  // Insert then cancel writes nothing and shows the row that was current.
  ds->Insert();
  ds->FieldByName("NOM")->SetText("DURAND");
  ds->Cancel();
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren"), "1");
  EXPECT_EQ(Current(*ds), "MARTIN|Paul");
  // Edit then cancel leaves the row as it was.
  ds->Edit();
  ds->FieldByName("NOM")->SetText("AUTRE");
  ds->Cancel();
  EXPECT_EQ(Psql("SELECT nom FROM talvoren"), "MARTIN");
  // Delete of the only row: an empty dataset.
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren"), "0");
  EXPECT_EQ(ErrorOf([&] { ds->Delete(); }), dbf::msg::kDataSetEmpty);
}

TEST_F(PgDatasetTest, BookmarksComeBackToTheirRow) {
  auto ds = Open();
  for (const char* n : {"A", "B", "C", "D"}) AddExam(*ds, n, "x");
  ds->First();
  ds->Next();
  ds->Next();
  const dbf::TBookmark mark = ds->GetBookmark();
  ds->First();
  ds->GotoBookmark(mark);
  EXPECT_EQ(Current(*ds), "C|x");
  EXPECT_TRUE(ds->BookmarkValid(mark));
  Psql("DELETE FROM talvoren WHERE nom = 'C'");
  EXPECT_FALSE(ds->BookmarkValid(mark));
}

TEST_F(PgDatasetTest, SecondWorkstationIsRefusedTheRowInEdit) {
  auto first = Open();
  AddExam(*first, "MARTIN", "Paul");
  auto second = Open();
  first->First();
  second->First();
  first->Edit();
  EXPECT_EQ(ErrorOf([&] { second->Edit(); }), "Record locked.");
  EXPECT_EQ(second->State(), dbf::TDataSetState::dsBrowse);
  EXPECT_EQ(ErrorOf([&] { second->Delete(); }), "Record locked.");
  first->FieldByName("PRENOM")->SetText("Pierre");
  first->Post();
  // The lock went with the post; the edit re-reads the row.
  second->Edit();
  EXPECT_EQ(second->FieldByName("PRENOM")->AsString(), "Pierre");
  second->Cancel();
  first->Edit();
  first->Cancel();
}

TEST_F(PgDatasetTest, AWriterWithoutLockIsCaughtAtPost) {
  auto ds = Open();
  AddExam(*ds, "MARTIN", "Paul");
  ds->First();
  ds->Edit();
  ds->FieldByName("PRENOM")->SetText("Pierre");
  Psql("UPDATE talvoren SET prenom = 'Jacques'");
  EXPECT_EQ(ErrorOf([&] { ds->Post(); }), server::msg::kChangedElsewhere);
  EXPECT_EQ(ds->State(), dbf::TDataSetState::dsEdit);
  EXPECT_EQ(Psql("SELECT prenom FROM talvoren"), "Jacques");
  ds->Cancel();
  EXPECT_EQ(Current(*ds), "MARTIN|Jacques");
}

// A second process edits the row and is killed with its lock held: the lock goes with it.
TEST_F(PgDatasetTest, ALockDiesWithItsProcess) {
  auto ds = Open();
  AddExam(*ds, "MARTIN", "Paul");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    try {
      TPgDataset mine(setting_);
      mine.Open();
      mine.Edit();
      mine.FieldByName("PRENOM")->SetText("Jamais");
      const char one = '1';
      if (write(ready[1], &one, 1) != 1) _exit(2);
      for (;;) pause();
    } catch (...) {
      _exit(3);
    }
  }
  close(ready[1]);
  char one = 0;
  ASSERT_EQ(read(ready[0], &one, 1), 1);
  close(ready[0]);
  ds->First();
  EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "Record locked.");
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(Eventually([&] { return ErrorOf([&] { ds->Edit(); }).empty(); }));
  EXPECT_EQ(ds->FieldByName("PRENOM")->AsString(), "Paul");
  ds->Cancel();
}

// ---- Other workstations' changes ----

TEST_F(PgDatasetTest, ChangesOfOthersAppearAndARowInEditIsLeftAlone) {
  auto shown = Open();
  AddExam(*shown, "MARTIN", "Paul");
  auto other = Open();
  AddExam(*other, "DURAND", "Luc");
  EXPECT_TRUE(Eventually([&] { return shown->RefreshIfChanged(); }));
  EXPECT_EQ(Rows(*shown), (std::vector<std::string>{"DURAND|Luc", "MARTIN|Paul"}));
  // Its own changes do not come back as changes of others.
  AddExam(*shown, "ZOLA", "Emile");
  EXPECT_FALSE(shown->TakeChanges());
  // While a row is in edit, a change elsewhere is not shown yet; after the post it is.
  shown->Last();
  shown->Edit();
  shown->FieldByName("PRENOM")->SetText(Ansi("Émile"));
  AddExam(*other, "ARNAUD", "Jo");
  EXPECT_TRUE(Eventually([&] { return shown->RefreshIfChanged() || !shown->TakeChanges(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(shown->RefreshIfChanged());
  EXPECT_EQ(shown->State(), dbf::TDataSetState::dsEdit);
  EXPECT_EQ(shown->FieldByName("PRENOM")->AsString(), Ansi("Émile"));
  shown->Post();
  EXPECT_EQ(Rows(*shown).front(), "ARNAUD|Jo");
}

// ---- Failures ----

TEST_F(PgDatasetTest, ServerRestartedUnderARunningDataset) {
  auto ds = Open();
  AddExam(*ds, "MARTIN", "Paul");
  ds->First();
  ds->Edit();
  ds->FieldByName("PRENOM")->SetText("Pierre");
  ASSERT_TRUE(Server().Stop());
  const std::string lost = ErrorOf([&] { ds->Post(); });
  EXPECT_NE(lost.find("La connexion au serveur de données"), std::string::npos) << lost;
  EXPECT_EQ(ds->State(), dbf::TDataSetState::dsEdit);
  EXPECT_EQ(ds->FieldByName("PRENOM")->AsString(), "Pierre");
  ASSERT_TRUE(Server().Start()) << Server().Error();
  // The next action connects again; the row in edit is posted.
  ds->Post();
  EXPECT_EQ(Psql("SELECT prenom FROM talvoren"), "Pierre");
  ds->Refresh();
  EXPECT_EQ(Current(*ds), "MARTIN|Pierre");
  // Another workstation's edit is still refused after the reconnection.
  ds->Edit();
  auto other = Open();
  other->First();
  EXPECT_EQ(ErrorOf([&] { other->Edit(); }), "Record locked.");
  ds->Cancel();
}

// The row lock of an edit went with the lost session: the post takes it again, and refuses
// when another workstation has taken the row meanwhile.
TEST_F(PgDatasetTest, APostAfterAReconnectionTakesTheRowLockAgain) {
  auto ds = Open();
  AddExam(*ds, "MARTIN", "Paul");
  ds->First();
  ds->Edit();
  ds->FieldByName("PRENOM")->SetText("Pierre");
  ASSERT_TRUE(Server().Stop());
  ASSERT_TRUE(Server().Start()) << Server().Error();
  auto other = Open();
  other->First();
  other->Edit();
  // The first statement finds the connection lost and says so; the next connects again.
  EXPECT_NE(ErrorOf([&] { ds->Post(); }).find("a été perdue"), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Record locked.");
  EXPECT_EQ(ds->State(), dbf::TDataSetState::dsEdit);
  other->Cancel();
  ds->Post();
  EXPECT_EQ(Psql("SELECT prenom FROM talvoren"), "Pierre");
}

// What other workstations changed while the connection was lost is shown once it is back.
TEST_F(PgDatasetTest, ChangesMadeWhileTheConnectionWasLostAreShownAfterIt) {
  auto shown = Open();
  AddExam(*shown, "MARTIN", "Paul");
  ASSERT_TRUE(Server().Stop());
  ASSERT_TRUE(Server().Start()) << Server().Error();
  {
    auto other = Open();
    AddExam(*other, "DURAND", "Luc");
  }
  // The loss is said once, by the call that finds it; a later call connects again and shows the
  // rows as they are now.
  std::string said;
  bool refreshed = false;
  for (int call = 0; call < 5 && !refreshed; ++call) {
    try {
      refreshed = shown->RefreshIfChanged();
    } catch (const std::exception& e) {
      said += e.what();
    }
  }
  EXPECT_NE(said.find("a été perdue"), std::string::npos) << said;
  EXPECT_EQ(said.find("a été perdue"), said.rfind("a été perdue")) << said;
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(Rows(*shown), (std::vector<std::string>{"DURAND|Luc", "MARTIN|Paul"}));
}

TEST_F(PgDatasetTest, AFilterTheServerCannotServeIsSaid) {
  auto ds = Open();
  EXPECT_EQ(ErrorOf([&] { ds->SetFilter("TAILLE > 150"); }),
            "Ce filtre n'est pas pris en charge par le serveur de données : TAILLE > 150");
}

TEST_F(PgDatasetTest, RestoreWaitsForTheOtherWorkstationsToLeave) {
  auto ds = Open();
  bool ran = false;
  {
    auto other = Open();
    EXPECT_FALSE(ds->WhileAlone([&] { ran = true; }));
    EXPECT_FALSE(ran);
  }
  // The server ends the other session soon after its workstation leaves.
  EXPECT_TRUE(Eventually([&] { return ds->WhileAlone([&] { ran = true; }); }));
  EXPECT_TRUE(ran);
}

TEST(ServerUnreachable, NamesTheHostAndTheReason) {
  const std::string e = ErrorOf([] { TPgDataset ds("host=/nonexistent/folder dbname=x"); });
  EXPECT_EQ(e.rfind("Impossible de joindre le serveur de données « /nonexistent/folder » : ", 0),
            0u)
      << e;
  EXPECT_NE(e.find("/nonexistent/folder/.s.PGSQL.5432"), std::string::npos) << e;
}

// ---- The setting ----

TEST(ConnectionSetting, PasswordsAreRefused) {
  const char* settings[] = {"host=db password=secret dbname=x",
                            "postgresql://anne:secret@db.example/exams"};
  for (const char* s : settings) {
    SCOPED_TRACE(s);
    const server::SettingCheck check = server::CheckConnectionSetting(s);
    EXPECT_EQ(check.fault, server::SettingFault::kPassword);
    EXPECT_NE(server::SettingFaultText(check).find("fichier de mots de passe de libpq"),
              std::string::npos);
    EXPECT_EQ(ErrorOf([&] { TPgDataset ds(s); }), server::SettingFaultText(check));
  }
}

TEST(ConnectionSetting, TcpIsEncryptedUnlessTheSettingSaysOtherwise) {
  struct Case {
    const char* setting;
    const char* sslmode;  // "" when none is added or given
  } cases[] = {
      {"host=db.example dbname=exams", "require"},
      {"postgresql://db.example/exams", "require"},
      {"hostaddr=192.0.2.1 dbname=exams", "require"},
      {"host=db.example sslmode=verify-full", "verify-full"},
      {"host=db.example sslmode=disable", "disable"},
      {"host=/run/postgresql dbname=exams", ""},
      {"service=cabinet", ""},
  };
  unsetenv("PGHOST");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const server::SettingCheck check = server::CheckConnectionSetting(c.setting);
    ASSERT_EQ(check.fault, server::SettingFault::kNone) << check.detail;
    std::string sslmode;
    for (const auto& [k, v] : check.parameters)
      if (k == "sslmode") sslmode = v;
    EXPECT_EQ(sslmode, c.sslmode);
  }
  EXPECT_EQ(server::CheckConnectionSetting("host='unclosed").fault,
            server::SettingFault::kUnreadable);
}

}  // namespace
