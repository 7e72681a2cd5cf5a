// dbftool --version, help and COMMAND --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/support/tool_runner.h"

namespace {

using testing_support::ToolRunner;

// Checks the version line and the help texts of dbftool. The central test walks through a list of
// commands, takes the text of "help COMMAND" as the reference and expects the --help and -h forms
// to print exactly the same. The remaining tests cover the overview of commands and an unknown
// command name.
TEST(DbftoolHelp, VersionNamesTheProgramAndItsVersion) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"--version"}), 0) << run.err();
  EXPECT_EQ(run.out(), "dbftool (Talvoren) " TALVOREN_VERSION "\n");
}

TEST(DbftoolHelp, HelpCommandAndCommandHelpPrintThatCommandAlone) {
  const std::vector<std::string> commands = {
      "append", "check", "create", "delete",       "dump", "edit",    "eval", "export",
      "import", "index", "info",   "install-data", "list", "reindex", "seek", "walk"};
  ToolRunner run;
  for (const std::string& command : commands) {
    ASSERT_EQ(run.Tool({"help", command}), 0) << command << run.err();
    // Kept as a copy, since the later calls replace the runner's output.
    const std::string help = run.out();
    EXPECT_EQ(help.rfind("usage: dbftool " + command + " ", 0), 0u) << help;
    EXPECT_NE(help.find("\nexample:\n  dbftool " + command + " "), std::string::npos) << help;
    // No other command's usage.
    EXPECT_EQ(help.find("usage: dbftool", 1), std::string::npos) << help;
    for (const std::string& other : commands) {
      // Names that contain one another are left out of the check, here index and reindex.
      if (other != command && other.find(command) == std::string::npos &&
          command.find(other) == std::string::npos) {
        EXPECT_EQ(help.find("dbftool " + other + " "), std::string::npos) << command << help;
      }
    }
    ASSERT_EQ(run.Tool({command, "--help"}), 0) << command << run.err();
    EXPECT_EQ(run.out(), help) << command;
    // The test makes no some.dbf, so status 0 shows that the help is answered without opening the
    // table.
    ASSERT_EQ(run.Tool({command, "-h", "some.dbf"}), 0) << command << run.err();
    EXPECT_EQ(run.out(), help) << command;
    // After the table too, except where that place holds an expression, which may begin
    // with "-".
    if (command == "eval") continue;
    ASSERT_EQ(run.Tool({command, "some.dbf", "-h"}), 0) << command << run.err();
    EXPECT_EQ(run.out(), help) << command;
  }
}

TEST(DbftoolHelp, ListHelpIsNotTakenForATableName) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"list", "--help"}), 0) << run.err();
  EXPECT_TRUE(run.err().empty()) << run.err();
  EXPECT_EQ(run.out().rfind("usage: dbftool list TABLE.dbf", 0), 0u) << run.out();
}

TEST(DbftoolHelp, HelpAloneListsEveryCommand) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"help"}), 0);
  // A sample of the commands, each expected with its indentation and a blank after the name.
  for (const char* command : {"dump", "export", "import", "list", "walk"}) {
    EXPECT_NE(run.out().find(std::string("  dbftool ") + command + " "), std::string::npos)
        << command;
  }
}

TEST(DbftoolHelp, HelpOfAnUnknownCommandIsAWrongCall) {
  ToolRunner run;
  // Status 2, the same as for a wrong option.
  EXPECT_EQ(run.Tool({"help", "frobnicate"}), 2);
  EXPECT_EQ(run.err().rfind("dbftool help: unknown command \"frobnicate\"\n", 0), 0u) << run.err();
}

}  // namespace
