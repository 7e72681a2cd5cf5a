// dbftool info and dump read the table whatever state its index file is in, and say on
// standard error what is wrong with the index.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/temp_dir.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using testing_support::TempDir;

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

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableIndexTest,
                         ::testing::Values(Damage{"TagHeader", 2048, 3072, "key length 0"},
                                           Damage{"FileHeader", 0, 1024, "is damaged"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
