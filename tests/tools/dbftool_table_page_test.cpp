// dbftool's expressions on a table in a code page other than the ANSI page: eval shows the
// text, list --filter and --locate find the row by its characters, a constant the page cannot
// hold is refused; a "$" that starts no number gets a hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "platform/code_page.h"
#include "tools/support/run_tool.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DbftoolTablePage : public ::testing::Test {
 protected:
  void SetUp() override {
    TableBytes t;
    t.languageDriver = 0xC9;  // 1251
    t.fields = {{"NOM", 'C', 12}};
    for (const char* n : {"Ёжик Щукин", "Жжжж Щукин", "Zebre"}) {
      std::string bytes = platform::Utf8ToCodePage(n, 1251);
      bytes.resize(12, ' ');
      t.records.push_back(" " + bytes);
    }
    path = dir.File("t.dbf");
    WriteAll(path, t.Build());
  }
  TempDir dir;
  std::string path;
};

TEST_F(DbftoolTablePage, EvalShowsTheText) {
  RunResult r = RunTool(dir, {"eval", path, "NOM"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "{\"recno\":1,\"kind\":\"string\",\"value\":\"Ёжик Щукин\"}"))
      << r.out;
  RunResult c = RunTool(dir, {"eval", path, "NOM = \"ёжик щукин\"", "--ignore-case"});
  EXPECT_TRUE(Contains(c.out, "{\"recno\":1,\"kind\":\"boolean\",\"value\":true}")) << c.out;
  EXPECT_TRUE(Contains(c.out, "{\"recno\":2,\"kind\":\"boolean\",\"value\":false}")) << c.out;
}

TEST_F(DbftoolTablePage, FilterAndLocateFindTheRowByItsCharacters) {
  RunResult f = RunTool(dir, {"list", path, "--filter", "NOM=\"Жжжж Щукин\""});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, "{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"Жжжж Щукин\"}}\n");
  RunResult l = RunTool(dir, {"list", path, "--locate", "NOM=жжжж щукин", "--ignore-case"});
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_TRUE(Contains(l.out, "\"recno\":2")) << l.out;
  RunResult e = RunTool(dir, {"list", path, "--locate", "NOM=Ёжик Щукин"});
  EXPECT_TRUE(Contains(e.out, "\"recno\":1")) << e.out;
}

TEST_F(DbftoolTablePage, AConstantThePageCannotHoldIsRefused) {
  RunResult r = RunTool(dir, {"list", path, "--filter", "NOM=\"é\""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(
      Contains(r.err, "Filter: code page 1251 of the table has no form of the characters é"))
      << r.err;
}

TEST_F(DbftoolTablePage, DollarThatStartsNoNumberGetsAHint) {
  const std::string hint =
      "Hint: \"$\" is the hexadecimal prefix of numbers (as in $1F); there is no substring "
      "operator.";
  RunResult r = RunTool(dir, {"list", path, "--filter", "\"Ze\" $ NOM"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      Contains(r.err, "Filter does not compile: Index based on unknown field \"$\".\n" + hint))
      << r.err;
  // A "$" inside quotes, or one that starts a number, is no reason for the hint.
  RunResult q = RunTool(dir, {"list", path, "--filter", "NOM = \"$\" AND $41 = 65 AND"});
  EXPECT_EQ(q.status, 1);
  EXPECT_FALSE(Contains(q.err, "Hint:")) << q.err;
}

}  // namespace
