// dbftool import of CSV files as spreadsheets write them (separator, byte order mark, dates),
// its summary line, and its progress bar when standard error is a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/support/tool_runner.h"

namespace {

using testing_support::ToolRunner;

// Imports CSV text into a new table and checks the rows through dump, along with the messages, the
// summary and the exit status. The fixture creates the empty table, and a test writes its CSV file
// into the runner's directory before it starts dbftool there. Most tests catch the output through
// the runner, but the progress bar depends on a terminal, so one helper starts the program on a
// pseudo-terminal instead. The encoding tests place bytes that are not UTF-8 at chosen depths of
// the input, because a file and standard input are examined differently.
struct CsvCase {
  const char* name;
  std::string csv;
  std::vector<std::string> options;
};

class DbftoolImportCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = run_.File("t.dbf");
    ASSERT_EQ(run_.Tool({"create", table_, "NOM:C:20", "POIDS:N:6:2", "VU:D", "NOTE:C:20"}), 0)
        << run_.err();
  }
  ToolRunner run_;
  std::string table_;
};

TEST_F(DbftoolImportCsv, SeparatorByteOrderMarkAndDateForms) {
  // The one result that the five spellings below must give, down to the last byte.
  const std::string want =
      "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"A, B\",\"POIDS\":72.5,"
      "\"VU\":\"2026-12-21\",\"NOTE\":\"x;y\"}}\n"
      "{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"C\",\"POIDS\":80,"
      "\"VU\":\"2004-02-29\",\"NOTE\":\"\"}}\n";
  const std::vector<CsvCase> cases = {
      {"commas, ISO dates",
       "NOM,POIDS,VU,NOTE\r\n\"A, B\",72.5,2026-12-21,x;y\r\nC,80,2004-02-29,\r\n",
       {}},
      {"semicolons, decimal comma, French dates",
       "NOM;POIDS;VU;NOTE\r\nA, B;72,5;21/12/2026;\"x;y\"\r\nC;80;29/02/2004;\r\n",
       {}},
      {"semicolons after a byte order mark",
       "\xEF\xBB\xBFNOM;POIDS;VU;NOTE\nA, B;72,5;2026-12-21;\"x;y\"\nC;80;29/02/2004;\n",
       {}},
      {"a quoted header name holding the other separator",
       "\"NOM\";\"POIDS\";VU;NOTE\n\"A, B\";72.5;2026-12-21;\"x;y\"\nC;80;2004-02-29;\n",
       {}},
      {"tab delimiter",
       "NOM\tPOIDS\tVU\tNOTE\nA, B\t72.5\t2026-12-21\tx;y\nC\t80\t2004-02-29\t\n",
       {"--delimiter", "tab"}},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Import adds to what the table holds, so each case starts with a new one and its records are
    // numbered from 1.
    ASSERT_EQ(run_.Run("rm", {"-f", table_}), 0);
    ASSERT_EQ(run_.Tool({"create", table_, "NOM:C:20", "POIDS:N:6:2", "VU:D", "NOTE:C:20"}), 0);
    ToolRunner::Write(run_.File("in.csv"), c.csv);
    std::vector<std::string> args = {"import", table_, run_.File("in.csv")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run_.Tool(args), 0) << run_.err();
    EXPECT_EQ(run_.err().rfind("2 rows imported in ", 0), 0u) << run_.err();
    ASSERT_EQ(run_.Tool({"dump", table_}), 0) << run_.err();
    EXPECT_EQ(run_.out(), want);
  }
}

TEST_F(DbftoolImportCsv, AWrongDateStopsTheImportAtItsLine) {
  ToolRunner::Write(run_.File("in.csv"), "NOM,VU\nA,2026-02-30\n");
  EXPECT_EQ(run_.Tool({"import", table_, run_.File("in.csv")}), 1);
  EXPECT_EQ(run_.err().rfind("line 2: ", 0), 0u) << run_.err();
  // A stopped import must not end with the summary line of a successful one.
  EXPECT_EQ(run_.err().find("imported"), std::string::npos) << run_.err();
}

TEST_F(DbftoolImportCsv, AWrongDelimiterIsAWrongCall) {
  ToolRunner::Write(run_.File("in.csv"), "NOM\nA\n");
  // A delimiter of two characters and a missing one are both errors of the call, hence 2.
  EXPECT_EQ(run_.Tool({"import", table_, run_.File("in.csv"), "--delimiter", "ab"}), 2);
  EXPECT_EQ(run_.Tool({"import", table_, run_.File("in.csv"), "--delimiter"}), 2);
}

// Runs dbftool with its standard error (and output) on a pseudo-terminal; answers what the
// terminal showed.
std::string OnTerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  // The child gets the new terminal as its standard input, output and error, and the parent reads
  // what is shown through master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // execv wants an array of char pointers closed by a null pointer. The pointers refer to the
    // strings in args, which stay valid until the new program takes over.
    std::vector<char*> argv = {const_cast<char*>(DBFTOOL_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DBFTOOL_PATH, argv.data());
    // Reached just when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  std::string shown;
  char buf[4096];
  // Reading comes before waitpid, as a child that fills the terminal's buffer would block for
  // ever. Once the child has closed its side, Linux makes read fail with EIO, so a negative result
  // ends the loop like an end of file.
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return shown;
}

TEST_F(DbftoolImportCsv, TheProgressBarShowsOnlyOnATerminal) {
  std::string csv = "NOM,POIDS\n";
  for (int i = 0; i < 50; ++i) csv += "N" + std::to_string(i) + ",1\n";
  ToolRunner::Write(run_.File("in.csv"), csv);
  int status = -1;
  const std::string shown = OnTerminal({"import", table_, run_.File("in.csv")}, status);
  EXPECT_EQ(status, 0) << shown;
  // The bar returns to the start of the line with a carriage return to draw itself again.
  EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
  EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("50 rows imported in "), std::string::npos) << shown;
  // Not a terminal: the summary line alone.
  ASSERT_EQ(run_.Tool({"import", table_, run_.File("in.csv")}), 0) << run_.err();
  EXPECT_EQ(run_.err().find('\r'), std::string::npos) << run_.err();
  EXPECT_EQ(run_.err().rfind("50 rows imported in ", 0), 0u) << run_.err();
  // The first line end is the last character, so there is exactly one line.
  EXPECT_EQ(run_.err().find('\n'), run_.err().size() - 1) << run_.err();
}

TEST_F(DbftoolImportCsv, IndexReindexAndCheckEndWithTheirSummary) {
  ToolRunner::Write(run_.File("in.csv"), "NOM\nB\nA\nC\n");
  ASSERT_EQ(run_.Tool({"import", table_, run_.File("in.csv")}), 0) << run_.err();
  ASSERT_EQ(run_.Tool({"index", table_, "NOM", "NOM"}), 0) << run_.err();
  EXPECT_EQ(run_.err().rfind("3 records indexed in ", 0), 0u) << run_.err();
  ASSERT_EQ(run_.Tool({"reindex", table_}), 0) << run_.err();
  EXPECT_EQ(run_.err().rfind("3 records indexed in ", 0), 0u) << run_.err();
  ASSERT_EQ(run_.Tool({"check", table_}), 0) << run_.err();
  // The result goes to standard output and the summary to standard error, so a caller can read
  // "ok" by itself.
  EXPECT_EQ(run_.out(), "ok\n");
  EXPECT_EQ(run_.err().rfind("3 records checked in ", 0), 0u) << run_.err();
}

// A CSV file saved by a French spreadsheet in Windows-1252 is read as that, with a notice;
// --encoding utf-8 refuses it before any row is written.
TEST_F(DbftoolImportCsv, WindowsTextIsReadAsWindows1252WithANotice) {
  // "Hélène" and "ça" in Windows-1252, after enough ASCII rows to fill a block.
  std::string csv = "NOM;NOTE\r\n";
  // These rows come to nearly 26 KB, so the accented bytes lie far from the start of the file.
  for (int i = 0; i < 3000; ++i) csv += "A" + std::to_string(i) + ";x\r\n";
  // The literal is split because a hexadecimal escape takes in the digits that follow, and the "a"
  // of the second word would count as one.
  csv +=
      "H\xE9l\xE8ne;\xE7"
      "a\r\n";
  ToolRunner::Write(run_.File("excel.csv"), csv);
  // A named file is checked to its end first, so the dump below finds no row, not even the ASCII
  // ones.
  EXPECT_EQ(run_.Tool({"import", table_, "excel.csv", "--encoding", "utf-8"}), 1);
  EXPECT_EQ(run_.err(),
            "\"excel.csv\" is not UTF-8 (--encoding windows-1252 reads it as Windows-1252); "
            "nothing was imported.\n");
  ASSERT_EQ(run_.Tool({"dump", table_}), 0);
  EXPECT_TRUE(run_.out().empty()) << "rows were written";  // the file was checked first
  ASSERT_EQ(run_.Tool({"import", table_, "excel.csv"}), 0) << run_.err().substr(0, 500);
  EXPECT_EQ(run_.err().rfind("dbftool: \"excel.csv\" is not UTF-8: read as Windows-1252", 0), 0u)
      << run_.err();
  ASSERT_EQ(run_.Tool({"dump", table_}), 0);
  // POIDS and VU have no column in the CSV file and come out as null.
  EXPECT_NE(run_.out().find("\"NOM\":\"H\xC3\xA9l\xC3\xA8ne\",\"POIDS\":null,\"VU\":null,"
                            "\"NOTE\":\"\xC3\xA7"
                            "a\"}}\n"),
            std::string::npos)
      << run_.out().substr(run_.out().size() - std::min<size_t>(run_.out().size(), 300));
}

TEST_F(DbftoolImportCsv, DashReadsStandardInput) {
  ToolRunner::Write(run_.File("in.csv"), "NOM,POIDS\nDUPONT,72.5\nH\xE9l\xE8ne,1\n");
  // The shell is needed for the redirection, and the relative names refer to the runner's
  // directory.
  ASSERT_EQ(run_.Run("sh", {"-c", ToolRunner::Quote(DBFTOOL_PATH) + " import t.dbf - <in.csv"}), 0)
      << run_.err();
  EXPECT_NE(run_.err().find("dbftool: \"-\" is not UTF-8: read as Windows-1252"), std::string::npos)
      << run_.err();
  ASSERT_EQ(run_.Tool({"dump", table_}), 0);
  EXPECT_NE(run_.out().find("\"NOM\":\"DUPONT\",\"POIDS\":72.5"), std::string::npos);
  EXPECT_NE(run_.out().find("\"NOM\":\"H\xC3\xA9l\xC3\xA8ne\""), std::string::npos);
}

// Standard input is judged by its first block: text that is not UTF-8 after it stops the
// import at its line, named.
TEST_F(DbftoolImportCsv, StandardInputThatStopsBeingUtf8IsRefusedAtItsLine) {
  std::string csv = "NOM\n";
  for (int i = 0; i < 20000; ++i) csv += "A" + std::to_string(i) + "\n";
  csv += "H\xE9l\xE8ne\n";
  ToolRunner::Write(run_.File("in.csv"), csv);
  EXPECT_EQ(run_.Run("sh", {"-c", ToolRunner::Quote(DBFTOOL_PATH) + " import t.dbf - <in.csv"}), 1);
  // The rows before it were taken as UTF-8, so the import cannot change to Windows-1252 at this
  // point and names the option instead.
  EXPECT_EQ(run_.err(),
            "line 20002: field NOM is not UTF-8 (--encoding windows-1252 reads the file as "
            "Windows-1252)\n");
}

TEST_F(DbftoolImportCsv, FolderOrMissingFileIsNamed) {
  ASSERT_EQ(run_.Run("mkdir", {run_.File("folder.csv")}), 0);
  EXPECT_EQ(run_.Tool({"import", table_, "folder.csv"}), 1);
  EXPECT_EQ(run_.err(), "\"folder.csv\" is a folder, not a CSV file.\n");
  EXPECT_EQ(run_.Tool({"import", table_, "missing.csv"}), 1);
  EXPECT_EQ(run_.err(), "Cannot read \"missing.csv\": No such file or directory.\n");
  // No x.csv exists here, yet the status is 2 and not 1: the encoding name is judged before the
  // file is opened.
  EXPECT_EQ(run_.Tool({"import", table_, "x.csv", "--encoding", "latin9"}), 2);
}

}  // namespace
