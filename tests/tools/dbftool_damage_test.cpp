// Damaged and hostile input through dbftool: each gives a clear error or the defined result,
// never a crash or a hang, and a command that only reads leaves every file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class DbftoolDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "dbftool_damage_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    table_ = dir_ + "/talvoren.dbf";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  int Run(const std::string& command, const std::vector<std::string>& args) {
    std::string line = std::string("timeout 60 '") + DBFTOOL_PATH + "' " + command;
    for (const std::string& arg : args) line += " '" + arg + "'";
    line += " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(line.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The delivered table with a few rows and the tag NOM.
  void MakeExamTable(const std::vector<std::string>& names) {
    ASSERT_EQ(Run("install-data", {dir_}), 0) << err_;
    for (const auto& n : names) {
      ASSERT_EQ(Run("append", {table_, "NOM=" + n, "PRENOM=Jean", "REMARQUES=vu le " + n}), 0)
          << err_;
    }
    ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  }
  // Replaces the first run of `from` in the file by `to` (same length).
  void Patch(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = Read(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, to.size(), to);
    Write(path, bytes);
  }

  std::string dir_, table_, out_, err_;
};

uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// An index file cut short, its last leaf gone (found by the index fuzz target): the page past
// the end reads as an empty leaf, and the walk, which finds its place again by key at every
// step in a shared file, went round for ever. It now stops with an error at the first record
// that comes a second time; check names the damage and reindex repairs it.
TEST_F(DbftoolDamage, WalkOfAnIndexCutShortEndsWithAnError) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("NOM" + std::to_string(100 + i));
  MakeExamTable(names);
  const std::string mdx = dir_ + "/talvoren.mdx";
  std::string bytes = Read(mdx);
  const size_t tagHeader = Get32(bytes, 544) * 512u;    // slot 0: the tag NOM
  const size_t root = Get32(bytes, tagHeader) * 512u;   // an inner page over two leaves
  ASSERT_EQ(Get32(bytes, root), 1u);
  const size_t lastLeaf = Get32(bytes, root + 8 + 36) * 512u;  // the child of entry 1
  ASSERT_EQ(lastLeaf + 1024, bytes.size());
  bytes.resize(lastLeaf);
  Write(mdx, bytes);
  EXPECT_EQ(Run("walk", {table_, "NOM"}), 1);
  EXPECT_NE(err_.find("is damaged: record"), std::string::npos) << err_;
  EXPECT_NE(Run("walk", {table_, "NOM", "--reverse"}), 124);  // 124: stopped by timeout
  EXPECT_EQ(Run("check", {table_}), 1);
  EXPECT_NE(out_.find("NOM: "), std::string::npos) << out_;
  EXPECT_EQ(Read(mdx), bytes);  // none of them wrote
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 40);
}

}  // namespace
