// dbftool info and dump read the table whatever state its index file is in, and say on
// standard error what is wrong with the index; reindex rebuilds what it can know.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using testing_support::TempDir;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Damage {
  const char* name;
  long from, to;  // bytes of the index file zeroed ([from, to))
  const char* said;
};

class UnreadableIndexTest : public ::testing::TestWithParam<Damage> {};

TEST_P(UnreadableIndexTest, InfoAndDumpReadTheTableAndSayWhatIsWrong) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  int status = 0;
  RunDbftool({"append", table, "NOM=DUPONT"}, &status);
  ASSERT_EQ(status, 0);
  const std::string mdx = dir.path() + "/talvoren.mdx";
  {
    std::fstream f(mdx, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(d.from);
    f << std::string(static_cast<size_t>(d.to - d.from), '\0');
  }
  const std::string dump = RunDbftool({"dump", table}, &status);
  EXPECT_EQ(status, 0) << dump;
  EXPECT_NE(dump.find("\"NOM\":\"DUPONT\""), std::string::npos) << dump;
  EXPECT_NE(dump.find(d.said), std::string::npos) << dump;
  EXPECT_NE(dump.find("The table is read without its index."), std::string::npos) << dump;
  const std::string info = RunDbftool({"info", table}, &status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find(d.said), std::string::npos) << info;
  // Writing is still refused: an index that cannot be kept in step is never skipped.
  const std::string append = RunDbftool({"append", table, "NOM=MARTIN"}, &status);
  EXPECT_EQ(status, 1) << append;
}

// Reindex rebuilds from the records an index whose tags it can read; when the index file's
// header or a tag header cannot be read, the tags (names, expressions) cannot be known:
// reindex refuses with exit status 1, says what is wrong and how to make the tags again, and
// leaves every file as it was. The remedy it names works: the index file moved away, index
// makes the tag anew and check is ok.
TEST_P(UnreadableIndexTest, ReindexRefusesUnknownTagsAndNamesTheRemedy) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  int status = 0;
  RunDbftool({"append", table, "NOM=DUPONT"}, &status);
  ASSERT_EQ(status, 0);
  const std::string mdx = dir.path() + "/talvoren.mdx";
  {
    std::fstream f(mdx, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(d.from);
    f << std::string(static_cast<size_t>(d.to - d.from), '\0');
  }
  const std::string dbfBefore = ReadWhole(table);
  const std::string mdxBefore = ReadWhole(mdx);
  const std::string said = RunDbftool({"reindex", table}, &status);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find(d.said), std::string::npos) << said;
  EXPECT_NE(said.find("Its tags cannot be known, so reindex cannot rebuild them: move \"" + mdx +
                      "\" away, then make each tag again with \"dbftool index " + table +
                      " TAG EXPRESSION\"."),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadWhole(table), dbfBefore);
  EXPECT_EQ(ReadWhole(mdx), mdxBefore);
  const std::string dump = RunDbftool({"dump", table}, &status);
  EXPECT_EQ(status, 0) << dump;
  EXPECT_NE(dump.find("\"NOM\":\"DUPONT\""), std::string::npos) << dump;
  ASSERT_EQ(std::rename(mdx.c_str(), (mdx + ".old").c_str()), 0);
  const std::string made = RunDbftool({"index", table, "NOM", "NOM"}, &status);
  ASSERT_EQ(status, 0) << made;
  const std::string check = RunDbftool({"check", table}, &status);
  EXPECT_EQ(status, 0) << check;
}

// A tag whose header reads is rebuilt from the records whatever its pages hold.
TEST(ReindexTest, RebuildsATagWhosePagesAreGarbage) {
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  int status = 0;
  for (const char* name : {"NOM=DUPONT", "NOM=MARTIN", "NOM=BERNARD"}) {
    RunDbftool({"append", table, name}, &status);
    ASSERT_EQ(status, 0);
  }
  const std::string mdx = dir.path() + "/talvoren.mdx";
  const std::string whole = ReadWhole(mdx);
  ASSERT_GT(whole.size(), 3072u);
  {
    std::fstream f(mdx, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(3072);
    f << std::string(whole.size() - 3072, '\xAB');
  }
  RunDbftool({"check", table}, &status);
  EXPECT_EQ(status, 1);
  const std::string said = RunDbftool({"reindex", table}, &status);
  ASSERT_EQ(status, 0) << said;
  const std::string check = RunDbftool({"check", table}, &status);
  EXPECT_EQ(status, 0) << check;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableIndexTest,
                         ::testing::Values(Damage{"TagHeader", 2048, 3072, "key length 0"},
                                           Damage{"FileHeader", 0, 1024, "is damaged"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
