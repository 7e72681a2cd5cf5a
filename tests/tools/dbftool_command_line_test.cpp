// dbftool's command lines as a user types them: --opt=value, "--", a value that begins with
// "-", the nearest command for a mistyped one, and --quiet.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/support/tool_runner.h"

namespace {

using testing_support::ToolRunner;

class DbftoolCommandLine : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on both records
  // and both tags. Record 1 holds the values that begin with a dash, -h and -5, and record 2 the
  // ordinary ones.
  void SetUp() override {
    ASSERT_EQ(run_.Tool({"create", "t.dbf", "NOM:C:10", "TAILLE:N:4"}), 0) << run_.err();
    ASSERT_EQ(run_.Tool({"append", "t.dbf", "NOM=-h", "TAILLE=-5"}), 0) << run_.err();
    ASSERT_EQ(run_.Tool({"append", "t.dbf", "NOM=DUPONT", "TAILLE=175"}), 0) << run_.err();
    ASSERT_EQ(run_.Tool({"index", "t.dbf", "NOM", "NOM"}), 0) << run_.err();
    ASSERT_EQ(run_.Tool({"index", "t.dbf", "TAILLE", "TAILLE"}), 0) << run_.err();
  }
  ToolRunner run_;
};

TEST_F(DbftoolCommandLine, OptionValueAfterAnEqualsSign) {
  ASSERT_EQ(run_.Tool({"export", "t.dbf", "--csv=out.csv"}), 0) << run_.err();
  // rfind with position 0 can match only at the start of the text, so a result of 0 means "begins
  // with". The other tests use the same form.
  EXPECT_EQ(ToolRunner::Read(run_.File("out.csv")).rfind("NOM,TAILLE\r\n", 0), 0u);
}

TEST_F(DbftoolCommandLine, SeekValueMayBeDashH) {
  // The dash value is given bare, right after "--", and with "--" ahead of all the operands. Each
  // form has to find record 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"seek", "t.dbf", "NOM", "-h"},
        std::vector<std::string>{"seek", "t.dbf", "NOM", "--", "-h"},
        std::vector<std::string>{"seek", "--", "t.dbf", "NOM", "-h"}}) {
    ASSERT_EQ(run_.Tool(args), 0) << args.back() << run_.err();
    EXPECT_EQ(run_.out().rfind("1 -h", 0), 0u) << run_.out();
    // A warning about an unknown option would show up here even if the seek succeeded.
    EXPECT_TRUE(run_.err().empty()) << run_.err();
  }
}

TEST_F(DbftoolCommandLine, SeekNegativeNumberOnANumericTag) {
  ASSERT_EQ(run_.Tool({"seek", "t.dbf", "TAILLE", "-5"}), 0) << run_.err();
  EXPECT_EQ(run_.out().rfind("1 ", 0), 0u) << run_.out();
}

TEST_F(DbftoolCommandLine, HelpAfterDoubleDashOrAsAValueIsNoHelp) {
  // A filter "-h" is refused as a filter, not answered with the usage.
  EXPECT_EQ(run_.Tool({"list", "t.dbf", "--filter", "-h"}), 1);
  // Empty output and no usage text show that --filter took "-h" as its value. The status is 1, a
  // failed command, where mistakes in the command line itself give 2.
  EXPECT_EQ(run_.out(), "");
  EXPECT_EQ(run_.err().find("usage:"), std::string::npos) << run_.err();
  // A table named "-h".
  EXPECT_EQ(run_.Tool({"dump", "--", "-h"}), 1);
  // The quoted name in the error shows that "-h" was taken as a table to open.
  EXPECT_NE(run_.err().find("\"-h\""), std::string::npos) << run_.err();
}

TEST_F(DbftoolCommandLine, MistypedCommandNamesTheNearestOne) {
  EXPECT_EQ(run_.Tool({"exprot", "t.dbf", "--csv", "o.csv"}), 2);
  EXPECT_EQ(run_.err().rfind("dbftool: unknown command \"exprot\" (did you mean export?)\n", 0), 0u)
      << run_.err();
  EXPECT_EQ(run_.Tool({"frobnicate"}), 2);
  // The line end straight after the closing quote proves that no suggestion is made when no
  // command is close enough.
  EXPECT_EQ(run_.err().rfind("dbftool: unknown command \"frobnicate\"\n", 0), 0u) << run_.err();
}

TEST_F(DbftoolCommandLine, MistypedOptionNamesTheNearestOne) {
  EXPECT_EQ(run_.Tool({"export", "t.dbf", "--csv", "o.csv", "--replce"}), 2);
  EXPECT_EQ(run_.err().rfind("dbftool export: unknown option --replce (did you mean --replace?)\n"
                             "usage: dbftool export ",
                             0),
            0u)
      << run_.err();
}

TEST_F(DbftoolCommandLine, QuietLeavesOutTheSummaryLine) {
  ToolRunner::Write(run_.File("in.csv"), "NOM,TAILLE\nMARTIN,160\n");
  ASSERT_EQ(run_.Tool({"import", "t.dbf", "in.csv"}), 0) << run_.err();
  EXPECT_NE(run_.err().find("1 rows imported in "), std::string::npos) << run_.err();
  // The same file is imported a second time, so --quiet is seen to silence the summary while the
  // rows are still added.
  ASSERT_EQ(run_.Tool({"import", "--quiet", "t.dbf", "in.csv"}), 0) << run_.err();
  EXPECT_EQ(run_.err(), "");
  ASSERT_EQ(run_.Tool({"dump", "t.dbf"}), 0);
  // The first and last positions differ only if the name occurs at least twice.
  EXPECT_NE(run_.out().find("MARTIN"), run_.out().rfind("MARTIN"));  // imported twice
}

// Each output command, its standard output a full device: the error and exit status 1.
TEST_F(DbftoolCommandLine, WriteErrorOnStandardOutputIsReported) {
  // The commands are put into the shell line unquoted so that "help dump" splits into two words.
  // Every write to /dev/full fails for lack of space, even when the output is a single line.
  for (const std::string& command :
       {std::string("dump t.dbf"), std::string("info t.dbf"), std::string("list t.dbf"),
        std::string("walk t.dbf NOM"), std::string("eval t.dbf NOM"), std::string("check t.dbf"),
        std::string("--version"), std::string("help dump"), std::string("help")}) {
    const std::string line = "cd " + ToolRunner::Quote(run_.dir()) + " && " +
                             ToolRunner::Quote(DBFTOOL_PATH) + " " + command +
                             " >/dev/full 2>err.txt";
    const int status = std::system(line.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so this must be checked first.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    // The last line (check writes its summary line before).
    const std::string err = ToolRunner::Read(run_.File("err.txt"));
    const std::string error = "dbftool: write error on standard output: No space left on device\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GE(err.size(), error.size()) << command << err;
    EXPECT_EQ(err.substr(err.size() - error.size()), error) << command;
    // The error must begin a line of its own: either it is the whole text, or a line end comes
    // just before it.
    EXPECT_TRUE(err.size() == error.size() || err[err.size() - error.size() - 1] == '\n') << err;
  }
}

}  // namespace
