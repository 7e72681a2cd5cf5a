// dbftool and the exam table on a server: export --postgres loads a table in one transaction
// (refused into a non-empty table without --append), list --database reads the server's rows
// in the name order, and a setting with a password is refused. One server for the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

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
