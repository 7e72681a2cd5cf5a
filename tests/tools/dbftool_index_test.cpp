// dbftool index, walk, seek, check, reindex and the tags of info --json.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built dbftool binary on a small table in a directory of its own and compares printed
// lines and exit status. SetUp creates an empty three-field table, Append adds records through the
// tool, and Run leaves the last command's output in out_ and err_. Record numbers follow the order
// of the Append calls, and the expected lines depend on that. DbftoolSeek reuses the fixture for a
// list of seek cases on one fixed set of names.
class DbftoolIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "dbftool_index_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The -p matters for the parameterized tests, whose name holds a slash and so makes a nested
    // directory.
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    table_ = dir_ + "/t.dbf";
    ASSERT_EQ(Run("create", {table_, "--ldid", "14", "NOM:C:30", "PRENOM:C:20", "TAILLE:N:3:0"}), 0)
        << err_;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Arguments go inside single quotes, so the shell leaves spaces and signs alone, but an argument
  // must not hold a single quote itself. out_ and err_ are replaced by the next call, so check
  // them first. Returns -1 when the shell did not end by a normal exit.
  int Run(const std::string& command, const std::vector<std::string>& args) {
    std::string line = std::string("'") + DBFTOOL_PATH + "' " + command;
    for (const std::string& arg : args) line += " '" + arg + "'";
    line += " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(line.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that cannot be opened reads as an empty string, not as a failure.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A failed ASSERT here leaves only this helper; the test goes on. PRENOM is not given.
  void Append(const std::string& nom, const std::string& taille) {
    ASSERT_EQ(Run("append", {table_, "NOM=" + nom, "TAILLE=" + taille}), 0) << err_;
  }

  std::string dir_, table_, out_, err_;
};

TEST_F(DbftoolIndex, MakesTheTagAndKeepsItThroughAppends) {
  Append("MARTIN", "170");
  // The tag is made with one record present, so the next two records reach it only through append.
  ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  Append("DUPONT", "160");
  Append("DUPONT", "150");
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  // Equal keys come in record order, 2 before 3, and the reverse walk is the exact mirror, 3
  // before 2.
  EXPECT_EQ(out_, "2 DUPONT\n3 DUPONT\n1 MARTIN\n");
  ASSERT_EQ(Run("walk", {table_, "NOM", "--reverse"}), 0) << err_;
  EXPECT_EQ(out_, "1 MARTIN\n3 DUPONT\n2 DUPONT\n");
  ASSERT_EQ(Run("info", {table_, "--json"}), 0) << err_;
  EXPECT_NE(out_.find("\"tags\":[{\"name\":\"NOM\",\"expression\":\"NOM\",\"type\":\"C\","
                      "\"key_length\":30,\"unique\":0,\"descending\":false}]"),
            std::string::npos)
      << out_;
  ASSERT_EQ(Run("check", {table_}), 0) << out_;
  EXPECT_EQ(out_, "ok\n");
}

TEST_F(DbftoolIndex, NumericDescendingAndUniqueTags) {
  Append("MARTIN", "170");
  Append("DUPONT", "160");
  Append("DUPONT", "150");
  ASSERT_EQ(Run("index", {table_, "TAILLE", "TAILLE", "--descending"}), 0) << err_;
  ASSERT_EQ(Run("walk", {table_, "TAILLE"}), 0) << err_;
  EXPECT_EQ(out_, "1 170\n2 160\n3 150\n");
  // Records 2 and 3 both hold DUPONT, which a primary tag refuses with status 1.
  EXPECT_EQ(Run("index", {table_, "CLE", "NOM", "--primary"}), 1);
  EXPECT_NE(err_.find("Key violation."), std::string::npos) << err_;
  // A unique tag accepts the same data but keeps one entry per key: record 2 is in, record 3 is
  // not, and check still passes.
  ASSERT_EQ(Run("index", {table_, "UNI", "NOM", "--unique"}), 0) << err_;
  ASSERT_EQ(Run("walk", {table_, "UNI"}), 0) << err_;
  EXPECT_EQ(out_, "2 DUPONT\n1 MARTIN\n");
  ASSERT_EQ(Run("check", {table_}), 0) << out_;
  // Contradictory options are a usage error, status 2, unlike the status 1 of a key violation.
  EXPECT_EQ(Run("index", {table_, "X", "NOM", "--unique", "--primary"}), 2);
}

TEST_F(DbftoolIndex, SeekValuesAndKeysFile) {
  ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  Append("MARTIN", "170");
  Append("DUPONT", "160");
  ASSERT_EQ(Run("seek", {table_, "NOM", "DUPONT"}), 0) << err_;
  EXPECT_EQ(out_, "2 DUPONT\n");
  // Without --partial the whole key must match, so a mere prefix finds nothing and prints nothing.
  EXPECT_EQ(Run("seek", {table_, "NOM", "DUP"}), 1);
  EXPECT_EQ(out_, "");
  ASSERT_EQ(Run("seek", {table_, "NOM", "MAR", "--partial"}), 0) << err_;
  EXPECT_EQ(out_, "1 MARTIN\n");
  std::ofstream(dir_ + "/keys") << "MARTIN\nNOBODY\nDUPONT\n";
  // Answers follow the order of the keys file, not of the tag. A key that is not found prints 0
  // and leaves the status at 0.
  ASSERT_EQ(Run("seek", {table_, "NOM", "--keys", dir_ + "/keys"}), 0) << err_;
  EXPECT_EQ(out_, "1 MARTIN\n0\n2 DUPONT\n");
}

TEST_F(DbftoolIndex, CheckFindsDamageAndReindexRepairsIt) {
  ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  Append("MARTIN", "170");
  Append("DUPONT", "160");
  // Change the first key byte of the root leaf (block 6, entry 0 at byte 3072 + 8 + 4).
  {
    // Opening for both input and output keeps the rest of the file, and the inner block closes the
    // stream before check reads it.
    std::fstream f(dir_ + "/t.mdx", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3072 + 8 + 4);
    f.put('A');  // AUPONT: still in order, no longer record 2's key
  }
  EXPECT_EQ(Run("check", {table_}), 1);
  EXPECT_NE(out_.find("NOM: entry 0 (record 2) holds a key that is not its record's"),
            std::string::npos)
      << out_;
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  ASSERT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  EXPECT_EQ(out_, "2 DUPONT\n1 MARTIN\n");
  ASSERT_EQ(Run("reindex", {table_, "NOM"}), 0) << err_;
  ASSERT_EQ(Run("check", {table_}), 0) << out_;
}

// With status 0, said is the first line of output; otherwise it is a part of the error text, and
// an empty one matches any text, so only the status counts.
struct SeekCase {
  const char* name;
  std::vector<std::string> args;  // after the table
  int status;
  const char* said;  // the answer line, or part of the error
};

class DbftoolSeek : public DbftoolIndex, public ::testing::WithParamInterface<SeekCase> {};

// seek on a descending tag with --partial, and on a numeric tag with a text.
TEST_P(DbftoolSeek, AnswersOnDescendingAndNumericTags) {
  const SeekCase& c = GetParam();
  Append("BERNARD", "170");
  Append("DURAND", "180");
  Append("DUPONT", "165");
  Append("MARTIN", "175");
  Append("DU", "160");
  // Descending order is MARTIN, DURAND, DUPONT, DU, BERNARD. A partial seek for DU must stop at
  // DURAND, the first entry with that prefix, although record 5 matches DU exactly.
  ASSERT_EQ(Run("index", {table_, "DNOM", "NOM", "--descending"}), 0) << err_;
  ASSERT_EQ(Run("index", {table_, "TAILLE", "TAILLE"}), 0) << err_;
  std::vector<std::string> args = {table_};
  args.insert(args.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(Run("seek", args), c.status) << err_;
  if (c.status == 0) {
    // Position 0 and the added line end make this a test of the whole first line.
    EXPECT_EQ(out_.find(std::string(c.said) + "\n"), 0u) << out_;
  } else {
    EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbftoolSeek,
    ::testing::Values(
        SeekCase{"DescendingPartialTakesTheGreatest", {"DNOM", "DU", "--partial"}, 0, "2 DURAND"},
        SeekCase{"DescendingPartialNarrower", {"DNOM", "DUP", "--partial"}, 0, "3 DUPONT"},
        SeekCase{"DescendingPartialFirstEntry", {"DNOM", "M", "--partial"}, 0, "4 MARTIN"},
        SeekCase{"DescendingPartialLastEntry", {"DNOM", "B", "--partial"}, 0, "1 BERNARD"},
        SeekCase{"DescendingPartialMissing", {"DNOM", "Z", "--partial"}, 1, ""},
        SeekCase{"DescendingExact", {"DNOM", "DU"}, 0, "5 DU"},
        SeekCase{"NumericValue", {"TAILLE", "165"}, 0, "3 165"},
        SeekCase{"TextOnANumericTag", {"TAILLE", "abc"}, 1, "not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
