// dbftool and the exam table on a server: export --postgres loads a table in one transaction
// (refused into a non-empty table without --append), list --database reads the server's rows
// in the name order, dump --database in the order of the ids, seek --database answers as seek
// on the tag NOM, and a setting with a password is refused. One server for the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "dbf/dataset/dbf_dataset.h"
#include "platform/code_page.h"
#include "server/pg_connection.h"
#include "server/pg_dataset.h"
#include "tools/support/postgres_server.h"

namespace {

using testing_support::PostgresServer;
using testing_support::TempDir;

PostgresServer& Server() {
  static PostgresServer server;
  return server;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs dbftool with `arguments`; answers its exit status, its output (standard error after).
int Dbftool(const std::string& arguments, std::string& out) {
  out.clear();
  FILE* p = popen((std::string(DBFTOOL_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DbftoolServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server().Running()) << Server().Error();
    static int count = 0;
    const std::string name = "tool" + std::to_string(++count);
    server::PgConnection admin(Server().Conninfo());
    admin.Exec("CREATE DATABASE " + name);
    setting_ = Server().Conninfo(name);
    table_ = dir_.path() + "/data/talvoren.dbf";
    std::string out;
    ASSERT_EQ(Dbftool("install-data " + Quoted(dir_.path() + "/data"), out), 0) << out;
    dbf::TDbfDataset ds;
    ds.SetTableName(table_);
    ds.Open();
    const char* rows[][3] = {
        {"MARTIN", "Anne", "Première visite"}, {"DURAND", "Paul", ""}, {"ÉRIC", "Zoé", "à revoir"}};
    for (auto& r : rows) {
      ds.Insert();
      ds.FieldByName("NOM")->SetText(platform::Utf8ToCodePage(r[0], 1252));
      ds.FieldByName("PRENOM")->SetText(platform::Utf8ToCodePage(r[1], 1252));
      ds.FieldByName("TAILLE")->SetText("170");
      ds.FieldByName("ACTUEL")->SetText("70,5");
      ds.FieldByName("EXAMEN")->SetText("21/12/2026");
      ds.FieldByName("REMARQUES")->SetText(platform::Utf8ToCodePage(r[2], 1252));
      ds.Post();
    }
  }
  std::string Psql(const std::string& sql) {
    std::string out;
    const std::string db = setting_.substr(setting_.rfind('=') + 1);
    EXPECT_EQ(Server().Psql("-At -d " + db + " -c " + Quoted(sql), out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  TempDir dir_;
  std::string setting_, table_;
};

TEST_F(DbftoolServerTest, ExportLoadsTheTableAndListReadsItInNameOrder) {
  std::string out;
  ASSERT_EQ(Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_), out), 0)
      << out;
  EXPECT_EQ(Psql("SELECT string_agg(nom || '/' || prenom || '/' || actuel || '/' || examen || '/' "
                 "|| remarques, ',' ORDER BY id) FROM talvoren"),
            "MARTIN/Anne/70.50/2026-12-21/Première visite,DURAND/Paul/70.50/2026-12-21/,"
            "ÉRIC/Zoé/70.50/2026-12-21/à revoir");
  ASSERT_EQ(Dbftool("list --database " + Quoted(setting_), out), 0) << out;
  const size_t durand = out.find("\"DURAND\""), eric = out.find("\"ÉRIC\""),
               martin = out.find("\"MARTIN\"");
  ASSERT_NE(durand, std::string::npos) << out;
  EXPECT_LT(durand, eric);
  EXPECT_LT(eric, martin);
  EXPECT_NE(out.find("\"REMARQUES\":\"Première visite\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"EXAMEN\":\"2026-12-21\""), std::string::npos) << out;
  ASSERT_EQ(
      Dbftool("list --database " + Quoted(setting_) + " --locate NOM=é --partial --ignore-case",
              out),
      0)
      << out;
  EXPECT_EQ(out.rfind("{\"id\":3,\"values\":{\"NOM\":\"ÉRIC\"", 0), 0u) << out;
}

TEST_F(DbftoolServerTest, ANonEmptyExamTableTakesRowsOnlyWithAppend) {
  std::string out;
  ASSERT_EQ(Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_), out), 0)
      << out;
  EXPECT_EQ(Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_), out),
            1);
  EXPECT_EQ(out,
            "The exam table on the server already holds 3 rows; nothing was loaded "
            "(--append adds the table's rows to them).\n");
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren"), "3");
  ASSERT_EQ(
      Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_) + " --append",
              out),
      0)
      << out;
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren"), "6");
}

TEST_F(DbftoolServerTest, ATableThatIsNoExamTableIsRefusedWithNothingLoaded) {
  std::string out;
  const std::string other = dir_.path() + "/other.dbf";
  ASSERT_EQ(Dbftool("create " + Quoted(other) + " NOM:C:20", out), 0) << out;
  EXPECT_EQ(Dbftool("export " + Quoted(other) + " --postgres " + Quoted(setting_), out), 1);
  EXPECT_NE(out.find("is not an exam table: the table has 1 fields, the exam table 13"),
            std::string::npos)
      << out;
}

TEST_F(DbftoolServerTest, AppendEditAndDeleteGoThroughTheServersDataset) {
  std::string out;
  const std::string db = " --database " + Quoted(setting_) + " ";
  ASSERT_EQ(Dbftool("append" + db +
                        "NOM=NOËL PRENOM=Zoé TAILLE=170 ACTUEL=70.25 "
                        "EXAMEN=21/12/2026 'REMARQUES=à revoir'",
                    out),
            0)
      << out;
  EXPECT_EQ(Psql("SELECT id || '/' || nom || '/' || prenom || '/' || actuel || '/' || examen || "
                 "'/' || remarques FROM talvoren"),
            "1/NOËL/Zoé/70.25/2026-12-21/à revoir");
  ASSERT_EQ(Dbftool("edit" + db + "1 ACTUEL=71,5 PRENOM=Zoë", out), 0) << out;
  EXPECT_EQ(Psql("SELECT prenom || '/' || actuel || '/' || version FROM talvoren"), "Zoë/71.50/2");
  // A value the table refuses is refused the same way, nothing written.
  EXPECT_EQ(Dbftool("edit" + db + "1 ACTUEL=1000", out), 1);
  EXPECT_EQ(Psql("SELECT actuel FROM talvoren"), "71.50");
  // A row in edit on a workstation is refused as in the table mode.
  {
    server::TPgDataset workstation(setting_);
    workstation.Open();
    workstation.Edit();
    EXPECT_EQ(Dbftool("edit" + db + "1 PRENOM=Anne", out), 1);
    EXPECT_EQ(out, "Record locked.\n");
    EXPECT_EQ(Dbftool("delete" + db + "1", out), 1);
    EXPECT_EQ(out, "Record locked.\n");
    workstation.Cancel();
  }
  EXPECT_EQ(Dbftool("delete" + db + "7", out), 1);
  EXPECT_EQ(out, "The exam table on the server has no row 7.\n");
  ASSERT_EQ(Dbftool("delete" + db + "1", out), 0) << out;
  EXPECT_EQ(Psql("SELECT count(*) FROM talvoren"), "0");
}

// The lines of `text` that begin with `prefix`, with the prefix taken off.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST_F(DbftoolServerTest, DumpPrintsEveryRowInTheOrderOfTheIdsAsTheTablesDumpPrintsIt) {
  std::string out;
  ASSERT_EQ(Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_), out), 0)
      << out;
  std::string table_dump, server_dump;
  ASSERT_EQ(Dbftool("dump " + Quoted(table_), table_dump), 0) << table_dump;
  ASSERT_EQ(Dbftool("dump --database " + Quoted(setting_), server_dump), 0) << server_dump;
  // Ids 1, 2, 3 for records 1, 2, 3 (not the name order 2, 3, 1), with the same values.
  std::vector<std::string> expected;
  for (int n = 1; n <= 3; ++n) {
    for (const std::string& values :
         LinesAfter(table_dump, "{\"recno\":" + std::to_string(n) + ",\"deleted\":false,")) {
      expected.push_back("{\"id\":" + std::to_string(n) + "," + values);
    }
  }
  ASSERT_EQ(expected.size(), 3u) << table_dump;
  EXPECT_EQ(LinesAfter(server_dump, ""), expected) << server_dump;
  EXPECT_NE(server_dump.find("\"NOM\":\"MARTIN\",\"PRENOM\":\"Anne\""), std::string::npos)
      << server_dump;
}

TEST_F(DbftoolServerTest, SeekAnswersAsSeekOnTheTablesTagNom) {
  std::string out;
  const std::string db = " --database " + Quoted(setting_) + " ";
  // Names that are equal, and a name first in the name order but not in the order of the ids.
  for (const char* name : {"DURAND", "DUBOIS"}) {
    dbf::TDbfDataset ds;
    ds.SetTableName(table_);
    ds.Open();
    ds.Insert();
    ds.FieldByName("NOM")->SetText(name);
    ds.Post();
  }
  ASSERT_EQ(Dbftool("index " + Quoted(table_) + " NOM NOM", out), 0) << out;
  ASSERT_EQ(Dbftool("export --quiet " + Quoted(table_) + " --postgres " + Quoted(setting_), out), 0)
      << out;
  struct Case {
    const char* arguments;
    int status;
    const char* answer;
  };
  const Case cases[] = {
      {"NOM DURAND", 0, "2 DURAND\n"},
      {"NOM DUR", 1, ""},
      {"NOM DUR --partial", 0, "2 DURAND\n"},
      {"NOM DU --partial", 0, "5 DUBOIS\n"},
      {"NOM ÉRIC", 0, "3 ÉRIC\n"},
      {"NOM éric", 1, ""},
      {"NOM É --partial", 0, "3 ÉRIC\n"},
      {"NOM MARTIN", 0, "1 MARTIN\n"},
      {"NOM Z --partial", 1, ""},
      {"NOM 'DURAND X'", 1, ""},
      {"NOM Ω", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dbftool("seek" + db + c.arguments, out), c.status) << c.arguments << ": " << out;
    EXPECT_EQ(out, c.answer) << c.arguments;
    // The table's seek on its tag NOM gives the same answer (record numbers are the ids).
    EXPECT_EQ(Dbftool("seek " + Quoted(table_) + " " + c.arguments, out), c.status)
        << c.arguments << ": " << out;
    EXPECT_EQ(out, c.answer) << c.arguments;
  }
  const std::string keys = dir_.path() + "/keys.txt";
  std::ofstream(keys) << "DURAND\nX\r\nMARTIN\n";
  EXPECT_EQ(Dbftool("seek" + db + "nom --keys " + Quoted(keys), out), 0);
  EXPECT_EQ(out, "2 DURAND\n0\n1 MARTIN\n");
  EXPECT_EQ(Dbftool("seek" + db + "PRENOM Anne", out), 1);
  EXPECT_EQ(out,
            "The exam table on the server has one order, the name order: tag NOM (not "
            "\"PRENOM\").\n");
}

TEST_F(DbftoolServerTest, WhatATableFileHasIsAWrongCallWithDatabase) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"dump --database %s --deleted",
       "--deleted does not go with --database: the server keeps no deleted rows"},
      {"dump --database %s --no-memo",
       "--no-memo does not go with --database: it reads a table file"},
      {"list --database %s --code-page 850",
       "--code-page does not go with --database: it reads a table file"},
      {"dump --database %s talvoren.dbf", "--database takes the place of TABLE.dbf"},
      {"seek --database %s NOM", "TAG and VALUE (or --keys FILE)"},
      {"seek --database %s NOM DURAND --keys k.txt", "TAG and VALUE (or --keys FILE)"},
      {"seek --database %s NOM --keys=", "--keys needs a file"},
  };
  for (const Case& c : cases) {
    std::string arguments = c.arguments, out;
    arguments.replace(arguments.find("%s"), 2, Quoted(setting_));
    EXPECT_EQ(Dbftool(arguments, out), 2) << arguments << ": " << out;
    const std::string command = arguments.substr(0, arguments.find(' '));
    EXPECT_EQ(out.rfind("dbftool " + command + ": " + c.message + "\nusage: dbftool " + command, 0),
              0u)
        << arguments << ": " << out;
  }
}

TEST_F(DbftoolServerTest, ASettingWithAPasswordIsRefused) {
  std::string out;
  EXPECT_EQ(Dbftool("list --database " + Quoted(setting_ + " password=secret"), out), 1);
  EXPECT_EQ(out,
            "The connection setting must not hold a password: put it in libpq's password "
            "file (~/.pgpass, or the file PGPASSFILE names).\n");
  EXPECT_EQ(Dbftool("export " + Quoted(table_) + " --postgres " +
                        Quoted("postgresql://anne:secret@localhost/x"),
                    out),
            1);
  EXPECT_NE(out.find("libpq's password file"), std::string::npos) << out;
}

TEST_F(DbftoolServerTest, AnUnreachableServerIsSaidInEnglish) {
  std::string out;
  EXPECT_EQ(Dbftool("list --database 'host=/nonexistent/folder dbname=x'", out), 1);
  EXPECT_EQ(out.rfind("Cannot reach the database server \"/nonexistent/folder\": ", 0), 0u) << out;
}

}  // namespace
