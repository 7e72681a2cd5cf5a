// dbftool append, import, edit, delete and list: the table seen through the dataset.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace {

// Runs the built dbftool executable through the shell against a fresh table and checks its exit
// status, standard output and standard error. SetUp makes a temporary directory and installs the
// table there, and TearDown removes both, so no test sees another's rows. Each run through Tool
// overwrites out_ and err_, which Lines and Contains then search, so a result must be checked or
// copied before the next run. The tests expect status 1 when an operation is refused and 2 when
// the command line itself is malformed. The parameterized fixtures further down inherit this
// setup, and some tests add a second process to provoke sharing and locking.
class DbftoolDataset : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the unique suffix.
    char pattern[] = "/tmp/dbftool-dataset-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Needs dir_ already set, since Tool redirects its output into that directory. A failed
    // assertion here makes gtest skip the test body.
    ASSERT_EQ(Tool({"install-data", dir_}), 0) << err_;
    table_ = dir_ + "/talvoren.dbf";
    // The memo file of the delivered table, empty (made here when the installer leaves it).
    if (!std::ifstream(dir_ + "/talvoren.dbt")) {
      // One block of zeros: with 512-byte blocks the header fills block 0, so next free block 1 is
      // exactly the end of the file.
      std::string header(512, '\0');
      header[0] = 1;   // next free block
      header[20] = 0;  // block size 512 (little-endian at offset 20)
      // Bytes 20 and 21 are 0x00 and 0x02, which read little-endian give 2 * 256 = 512.
      header[21] = 2;
      std::ofstream(dir_ + "/talvoren.dbt", std::ios::binary) << header;
    }
  }
  // Runs after failed tests too, and takes the captured out and err files along with the table.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs dbftool with `args`, from the directory `cwd` when one is given.
  int Tool(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::string command = std::string("'") + DBFTOOL_PATH + "'";
    // The cd applies only to this shell command. The redirections use the absolute dir_, so the
    // output lands in the same two files whatever cwd is.
    if (!cwd.empty()) command = "cd " + Quote(cwd) + " && " + command;
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(command.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    // std::system returns a wait status, so the exit code has to be unpacked. A shell that did not
    // exit normally gives -1, which matches no status a test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Quote(const std::string& text) {
    std::string quoted;
    // Inside single quotes a shell cannot escape a quote, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'. This is what lets a filter such as NOM
    // = 'DURAND' arrive as one argument.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "'" + quoted + "'";
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that is missing or empty yields an empty string, not an error.
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_);
    // Empty output gives no lines at all, so after a list the size of the result is the number of
    // records printed.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Contains(const std::string& part) const { return out_.find(part) != std::string::npos; }

  std::string dir_, table_, out_, err_;
};

TEST_F(DbftoolDataset, AppendAndListRoundTripAccentsRemarksNumbersAndDates) {
  // The date is typed day first, on a leap day, and is expected back below as 2004-02-29. Accented
  // letters are given as UTF-8 bytes, so the test does not depend on the encoding of the source.
  ASSERT_EQ(
      Tool({"append", table_, "NOM=LEF\xC3\x88VRE", "PRENOM=H\xC3\xA9lo\xC3\xAFse",
            "NAISSANCE=29/02/2004", "TAILLE=172", "ACTUEL=72.5", "REMARQUES=Tr\xC3\xA8s bien"}),
      0)
      << err_;
  // A decimal comma is accepted as well as a point: 80,25 is listed as 80.25. This row leaves
  // REMARQUES unset, which must list as null and not as an empty string.
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "ACTUEL=80,25"}), 0) << err_;
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << out_;
  // Matching from the opening brace through the first value also fixes the order of the JSON keys.
  EXPECT_NE(lines[0].find("{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"LEF\xC3\x88VRE\""),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("\"PRENOM\":\"H\xC3\xA9lo\xC3\xAFse\""), std::string::npos);
  EXPECT_NE(lines[0].find("\"NAISSANCE\":\"2004-02-29\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"TAILLE\":172"), std::string::npos);
  EXPECT_NE(lines[0].find("\"ACTUEL\":72.5"), std::string::npos);
  EXPECT_NE(lines[0].find("\"REMARQUES\":\"Tr\xC3\xA8s bien\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"ACTUEL\":80.25"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"REMARQUES\":null"), std::string::npos) << lines[1];
}

TEST_F(DbftoolDataset, RelativeTablePathsAreTakenFromTheCurrentDirectory) {
  // Splits the directory at its last slash: /tmp/dbftool-dataset-abc gives the parent /tmp and the
  // relative path dbftool-dataset-abc/talvoren.dbf.
  const std::string parent = dir_.substr(0, dir_.find_last_of('/'));
  const std::string below = dir_.substr(dir_.find_last_of('/') + 1) + "/talvoren.dbf";
  // Three spellings of one path: a bare name, one with a leading ./ and one through a
  // subdirectory. All three rows must land in the same table.
  ASSERT_EQ(Tool({"append", "talvoren.dbf", "NOM=A"}, dir_), 0) << err_;
  ASSERT_EQ(Tool({"append", "./talvoren.dbf", "NOM=B"}, dir_), 0) << err_;
  ASSERT_EQ(Tool({"append", below, "NOM=C"}, parent), 0) << err_;
  ASSERT_EQ(Tool({"edit", "talvoren.dbf", "1", "NOM=AA"}, dir_), 0) << err_;
  ASSERT_EQ(Tool({"delete", "talvoren.dbf", "2"}, dir_), 0) << err_;
  ASSERT_EQ(Tool({"list", "talvoren.dbf"}, dir_), 0) << err_;
  // Kept as a copy, because the listing by absolute path on the next line replaces out_.
  const auto relative = Lines();
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  EXPECT_EQ(Lines(), relative);
  // Of A, B and C, the first was renamed AA and the second deleted. The deleted row is not listed,
  // yet C keeps record number 3.
  ASSERT_EQ(relative.size(), 2u) << out_;
  EXPECT_NE(relative[0].find("\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"AA\""),
            std::string::npos)
      << relative[0];
  EXPECT_NE(relative[1].find("\"recno\":3,\"deleted\":false,\"values\":{\"NOM\":\"C\""),
            std::string::npos)
      << relative[1];
}

TEST_F(DbftoolDataset, AppendRefusesBadValuesAndUnknownFields) {
  EXPECT_EQ(Tool({"append", table_, "TAILLE=abc"}), 1);
  EXPECT_EQ(err_, "Field TAILLE: 'abc' is not a valid whole number\n");
  EXPECT_EQ(Tool({"append", table_, "AGE=3"}), 1);
  EXPECT_EQ(err_, "Field 'AGE' not found\n");
  // An argument without an equals sign is a usage error, hence 2, whereas a bad value or an
  // unknown field gives 1.
  EXPECT_EQ(Tool({"append", table_, "NOM"}), 2);
  // A refused append must not leave a blank record behind.
  ASSERT_EQ(Tool({"list", table_}), 0);
  EXPECT_TRUE(out_.empty()) << out_;
}

TEST_F(DbftoolDataset, EditAndDeleteByRecordNumber) {
  ASSERT_EQ(Tool({"append", table_, "NOM=A"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=B"}), 0) << err_;
  ASSERT_EQ(Tool({"edit", table_, "2", "NOM=BB", "TAILLE=180"}), 0) << err_;
  ASSERT_EQ(Tool({"delete", table_, "1"}), 0) << err_;
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  ASSERT_EQ(Lines().size(), 1u) << out_;
  EXPECT_TRUE(Contains("{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"BB\""));
  EXPECT_TRUE(Contains("\"TAILLE\":180"));
  // Record 1 was deleted above, so an edit treats it as absent and does not bring it back.
  EXPECT_EQ(Tool({"edit", table_, "1", "NOM=X"}), 1);
  EXPECT_EQ(err_, "Record 1 not found.\n");
  EXPECT_EQ(Tool({"delete", table_, "9"}), 1);
  // Record 9 is a well-formed number with no record, so 1; a word that is no number is a usage
  // error, so 2.
  EXPECT_EQ(Tool({"delete", table_, "zero"}), 2);
}

// Alone with the table, the import holds it exclusively; while another process has it open,
// it imports through the shared mode all the same.
TEST_F(DbftoolDataset, ImportWorksAloneAndBesideAnotherOpener) {
  {
    // The enclosing block closes the stream, so the rows are flushed to disk before dbftool reads
    // them.
    std::ofstream csv(dir_ + "/rows.csv", std::ios::binary);
    csv << "NOM,PRENOM,TAILLE\n";
    for (int i = 0; i < 30; ++i) csv << "NAME" << i << ",P" << i << "," << 150 + i << "\n";
  }
  EXPECT_EQ(Tool({"import", table_, dir_ + "/rows.csv"}), 0) << err_;
  {
    testing_support::ChildProcess holder(testing_support::HelperPath("hold_file"),
                                         {"5", table_});  // amSharedOpen
    // Blocks until the helper reports, so the second import really meets a table that is already
    // open elsewhere.
    ASSERT_EQ(holder.ReadLine(), "ready");
    EXPECT_EQ(Tool({"import", table_, dir_ + "/rows.csv"}), 0) << err_;
  }
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  // Both imports of the same 30 rows count: nothing is merged or skipped as a duplicate.
  EXPECT_EQ(Lines().size(), 60u);
  EXPECT_EQ(Tool({"check", table_}), 0) << out_;
}

// An import that meets a table another process holds exclusively (a running exclusive
// import) waits for it instead of failing: nothing is written while the other holds it, and
// once it lets go the import runs whole.
TEST_F(DbftoolDataset, ImportWaitsForAnotherProcessHoldingTheTableExclusively) {
  {
    std::ofstream csv(dir_ + "/rows.csv", std::ios::binary);
    csv << "NOM,PRENOM,TAILLE\n";
    for (int i = 0; i < 30; ++i) csv << "NAME" << i << ",P" << i << "," << 150 + i << "\n";
  }
  // The import is started first (waiting for a line), so that it does not inherit the pipe of
  // the holder's standard input, whose closing ends the holder.
  testing_support::ChildProcess import(
      "/bin/sh", {"-c", std::string("read go; '") + DBFTOOL_PATH + "' import '" + table_ + "' '" +
                            dir_ + "/rows.csv' >/dev/null 2>&1; echo $?"});
  // Held by pointer so that the holder can be ended and destroyed halfway through the test, while
  // the import is still running.
  auto holder = std::make_unique<testing_support::ChildProcess>(
      testing_support::HelperPath("hold_file"), std::vector<std::string>{"3", table_});
  ASSERT_EQ(holder->ReadLine(), "ready");
  // Measured once the holder is ready and before the import is told to go, so any growth seen
  // later comes from the import.
  const auto before = std::filesystem::file_size(table_);
  import.WriteLine("go");
  usleep(300 * 1000);  // time for the import to meet the held table
  EXPECT_EQ(std::filesystem::file_size(table_), before);
  // Only now can the import proceed. The size check has to come before this line.
  holder->Finish();
  holder.reset();
  // The shell echoes dbftool's exit status as its only output, so this read also waits for the
  // import to end.
  EXPECT_EQ(import.ReadLine(), "0");
  import.Finish();
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  // Exactly 30 rows: the wait neither lost the import's rows nor made it write some twice.
  EXPECT_EQ(Lines().size(), 30u);
  EXPECT_EQ(Tool({"check", table_}), 0) << out_;
}

// An import killed while it holds the table alone leaves its tags marked as being rebuilt:
// the name order is refused (never a short list) until reindex rebuilds it from the rows.
TEST_F(DbftoolDataset, AKilledExclusiveImportLeavesItsTagsRefusedUntilReindex) {
  // The tag has to exist before the import, or the killed import would have no index to leave
  // unfinished.
  ASSERT_EQ(Tool({"index", table_, "NOM", "NOM"}), 0) << err_;
  {
    std::ofstream csv(dir_ + "/rows.csv", std::ios::binary);
    csv << "NOM,PRENOM,TAILLE\n";
    // Enough rows to keep the import busy until it is killed. The names repeat every 997 rows, so
    // the tag holds many equal keys.
    for (int i = 0; i < 200000; ++i)
      csv << "NAME" << i % 997 << ",P" << i << "," << 150 + i % 40 << "\n";
  }
  // The threshold is 2000 * 145 = 290000 bytes above the size of the empty table, which proves
  // that rows were being written at the moment of the kill.
  const auto header_and_some_rows = std::filesystem::file_size(table_) + 2000u * 145u;
  {
    testing_support::ChildProcess import(DBFTOOL_PATH, {"import", table_, dir_ + "/rows.csv"});
    // Polls every half millisecond, at most 20000 times, or about ten seconds. An import that
    // never starts therefore fails the assertion below instead of hanging the test.
    for (int i = 0; i < 20000 && std::filesystem::file_size(table_) < header_and_some_rows; ++i) {
      usleep(500);
    }
    import.Kill();
    import.Finish();
  }
  ASSERT_GE(std::filesystem::file_size(table_), header_and_some_rows) << "the import never began";
  // Listing by the half-built tag must fail, with the tag named in the error.
  EXPECT_EQ(Tool({"list", table_, "--index", "NOM"}), 1);
  EXPECT_NE(err_.find("NOM"), std::string::npos) << err_;
  EXPECT_EQ(Tool({"check", table_}), 1) << out_;
  ASSERT_EQ(Tool({"reindex", table_}), 0) << err_;
  EXPECT_EQ(Tool({"check", table_}), 0) << out_;
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  // How many rows survive depends on when the kill struck, so the count in record order serves as
  // the reference. An indexed listing with fewer lines would mean rows missing from the tag.
  const size_t rows = Lines().size();
  ASSERT_EQ(Tool({"list", table_, "--index", "NOM"}), 0) << err_;
  EXPECT_EQ(Lines().size(), rows);
}

TEST_F(DbftoolDataset, ImportAppendsEveryRowAndStopsAtTheFirstBadOne) {
  {
    // Quoted fields carry a comma, a doubled quote and a line break, the three things that would
    // otherwise end or corrupt a field.
    std::ofstream csv(dir_ + "/rows.csv", std::ios::binary);
    csv << "NOM,PRENOM,TAILLE,REMARQUES\r\n"
        << "MARTIN,Luc,170,\"une remarque, avec virgule\"\r\n"
        << "\"DU\"\"PONT\",Marie,165,\"sur\r\ndeux lignes\"\r\n"
        << "BAD,Row,xyz,\r\n"
        << "NEVER,Seen,160,\r\n";
  }
  EXPECT_EQ(Tool({"import", table_, dir_ + "/rows.csv"}), 1);
  EXPECT_EQ(err_, "line 5: Field TAILLE: 'xyz' is not a valid whole number\n");
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  const auto lines = Lines();
  // The two rows before the bad one stay in the table, and the row after it is never reached.
  ASSERT_EQ(lines.size(), 2u) << out_;
  EXPECT_NE(lines[0].find("\"REMARQUES\":\"une remarque, avec virgule\""), std::string::npos);
  // The doubled quote in the CSV is stored as one, which the JSON output then escapes with a
  // backslash.
  EXPECT_NE(lines[1].find("\"NOM\":\"DU\\\"PONT\""), std::string::npos) << lines[1];
  // The line break inside the memo is printed as escape sequences, so a record still takes one
  // line of output.
  EXPECT_NE(lines[1].find("\"REMARQUES\":\"sur\\r\\ndeux lignes\""), std::string::npos);
}

TEST_F(DbftoolDataset, ListWithFilterAndLocate) {
  ASSERT_EQ(Tool({"append", table_, "NOM=MARTIN", "PRENOM=Paul"}), 0);
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "PRENOM=Paul"}), 0);
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "PRENOM=paul"}), 0);
  // The comparison respects case, so record 3 with paul is left out and only record 2 remains.
  ASSERT_EQ(Tool({"list", table_, "--filter", "NOM = 'DURAND' AND PRENOM = 'Paul'"}), 0) << err_;
  ASSERT_EQ(Lines().size(), 1u) << out_;
  EXPECT_TRUE(Contains("\"recno\":2"));
  // Records 2 and 3 both begin with DU, but locate prints only the first match.
  ASSERT_EQ(Tool({"list", table_, "--locate", "NOM=du", "--partial", "--ignore-case"}), 0) << err_;
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Contains("\"recno\":2"));
  // With case respected, du matches no name, and a locate that finds nothing exits with 1. The
  // partial option without a locate, on the next line, is a usage error.
  EXPECT_EQ(Tool({"list", table_, "--locate", "NOM=du", "--partial"}), 1);
  EXPECT_EQ(Tool({"list", table_, "--partial"}), 2);
}

TEST_F(DbftoolDataset, AppendKeepsTheNomTagSoundAndListFollowsIt) {
  // Indexing the still empty table means that each append below has to insert its own key.
  ASSERT_EQ(Tool({"index", table_, "NOM", "NOM"}), 0) << err_ << out_;
  ASSERT_EQ(Tool({"append", table_, "NOM=\xC3\x89TIENNE", "PRENOM=Ren\xC3\xA9",
                  "REMARQUES=Premi\xC3\xA8re visite"}),
            0)
      << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=BERNARD"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND"}), 0) << err_;
  ASSERT_EQ(Tool({"check", table_}), 0) << out_ << err_;
  ASSERT_EQ(Tool({"list", table_, "--index", "NOM"}), 0) << err_;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << out_;
  // The rows were appended as ÉTIENNE, BERNARD, DURAND. By the tag they come out as records 2, 3
  // and 1.
  EXPECT_NE(lines[0].find("\"recno\":2"), std::string::npos) << out_;
  EXPECT_NE(lines[1].find("\"recno\":3"), std::string::npos) << out_;
  EXPECT_NE(lines[2].find("\"NOM\":\"\xC3\x89TIENNE\""), std::string::npos) << out_;
  EXPECT_NE(lines[2].find("\"REMARQUES\":\"Premi\xC3\xA8re visite\""), std::string::npos);
  ASSERT_EQ(
      Tool({"list", table_, "--index", "NOM", "--locate", "NOM=du", "--partial", "--ignore-case"}),
      0)
      << err_;
  EXPECT_TRUE(Contains("\"recno\":3"));
  // Changing the key moves record 3 from the middle of the order to the end, and the delete then
  // removes the first entry. What remains is ÉTIENNE followed by ZOLA.
  ASSERT_EQ(Tool({"edit", table_, "3", "NOM=ZOLA"}), 0) << err_;
  ASSERT_EQ(Tool({"delete", table_, "2"}), 0) << err_;
  ASSERT_EQ(Tool({"check", table_}), 0) << out_ << err_;
  ASSERT_EQ(Tool({"list", table_, "--index", "NOM"}), 0) << err_;
  ASSERT_EQ(Lines().size(), 2u) << out_;
  EXPECT_NE(Lines()[1].find("\"NOM\":\"ZOLA\""), std::string::npos) << out_;
}

// Through the tag NOM: the first of two equal names, and an accented name typed in UTF-8.
TEST_F(DbftoolDataset, IndexedLocateFindsTheFirstKeyAndAccentedNames) {
  ASSERT_EQ(Tool({"index", table_, "NOM", "NOM"}), 0) << err_ << out_;
  ASSERT_EQ(Tool({"append", table_, "NOM=AAA", "PRENOM=un"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=AAA", "PRENOM=deux"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=\xC3\x89MERY", "PRENOM=trois"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=Zo\xC3\xA9", "PRENOM=quatre"}), 0) << err_;
  struct Case {
    std::vector<std::string> locate;
    const char* recno;
  };
  // Records 1 and 2 share the name AAA, so the first three cases must settle on record 1. The last
  // two show that ignoring case also folds accented letters, in both directions.
  const Case cases[] = {
      {{"NOM=AAA"}, "\"recno\":1"},
      {{"NOM=aaa", "--ignore-case"}, "\"recno\":1"},
      {{"NOM=A", "--partial"}, "\"recno\":1"},
      {{"NOM=\xC3\x89MERY"}, "\"recno\":3"},
      {{"NOM=\xC3\xA9mery", "--ignore-case"}, "\"recno\":3"},
      {{"NOM=ZO\xC3\x89", "--ignore-case"}, "\"recno\":4"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"list", table_, "--index", "NOM", "--locate"};
    args.insert(args.end(), c.locate.begin(), c.locate.end());
    ASSERT_EQ(Tool(args), 0) << c.locate[0] << err_;
    // One line even where two keys are equal: locate answers with a single record.
    EXPECT_EQ(Lines().size(), 1u) << c.locate[0] << out_;
    EXPECT_TRUE(Contains(c.recno)) << c.locate[0] << out_;
  }
}

// One text and the exact bytes it must become under a given language id. The name becomes part of
// the gtest test name, so it may hold only letters and digits.
struct CodePageCase {
  const char* name;
  const char* ldid;
  const char* text;   // UTF-8
  const char* bytes;  // as the table stores it, padded to 10 bytes
};

class DbftoolCodePage : public DbftoolDataset,
                        public ::testing::WithParamInterface<CodePageCase> {};

// Text goes from UTF-8 straight into the table's code page, in fields and in memos.
TEST_P(DbftoolCodePage, TextReachesTheTablesCodePageWhole) {
  const CodePageCase& c = GetParam();
  const std::string table = dir_ + "/cp.dbf";
  ASSERT_EQ(Tool({"create", table, "--ldid", c.ldid, "NOM:C:10", "NOTE:M"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table, std::string("NOM=") + c.text, std::string("NOTE=") + c.text}), 0)
      << err_;
  const std::string file = Read(table);
  // Looks at the raw file, because a wrong conversion undone on reading would still list
  // correctly. A live record starts with a space as its flag, so the leading space ties the match
  // to the start of NOM.
  EXPECT_NE(file.find(std::string(" ") + c.bytes), std::string::npos);  // after the flag byte
  ASSERT_EQ(Tool({"list", table}), 0) << err_;
  EXPECT_TRUE(Contains(std::string("\"NOM\":\"") + c.text + "\"")) << out_;
  EXPECT_TRUE(Contains(std::string("\"NOTE\":\"") + c.text + "\"")) << out_;
}

// The Polish literals are split before the letter d because a hex escape swallows every hex digit
// that follows: \xF3d would be read as one oversized value. Each text is four bytes plus six
// spaces, filling the ten-byte field.
INSTANTIATE_TEST_SUITE_P(
    Pages, DbftoolCodePage,
    ::testing::Values(CodePageCase{"CyrillicInto1251", "0xC9", "Пётр", "\xCF\xB8\xF2\xF0      "},
                      CodePageCase{"CyrillicInto866", "0x65", "Пётр", "\x8F\xF1\xE2\xE0      "},
                      CodePageCase{"PolishInto1250", "0xC8", "Łódź",
                                   "\xA3\xF3"
                                   "d\x9F      "},
                      CodePageCase{"PolishInto852", "0x64", "Łódź",
                                   "\x9D\xA2"
                                   "d\xAB      "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbftoolDataset, TextTheTablesCodePageCannotHoldIsRefused) {
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND"}), 0) << err_;
  // Table and memo file are both kept whole, so the comparison at the end also catches a memo
  // block written before the row was refused.
  const std::string before = Read(table_);
  const std::string memo_before = Read(dir_ + "/talvoren.dbt");
  EXPECT_EQ(Tool({"append", table_, "NOM=Łukasz €", "PRENOM=Anna"}), 1);
  EXPECT_NE(err_.find("NOM"), std::string::npos) << err_;
  // Both characters that do not fit must be named, not just the first one met.
  EXPECT_NE(err_.find("Ł"), std::string::npos) << err_;
  EXPECT_NE(err_.find("€"), std::string::npos) << err_;
  EXPECT_EQ(Tool({"edit", table_, "1", "REMARQUES=Пётр"}), 1);
  EXPECT_NE(err_.find("REMARQUES"), std::string::npos) << err_;
  EXPECT_EQ(Read(table_), before);
  EXPECT_EQ(Read(dir_ + "/talvoren.dbt"), memo_before);
}

// Calls that cannot be answered say so on standard error with exit status 1 instead of
// printing nothing (which reads as "no rows").
TEST_F(DbftoolDataset, UnanswerableListsAndIndexesAreErrors) {
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND"}), 0) << err_;
  ASSERT_EQ(Tool({"index", table_, "NOM", "NOM"}), 0) << err_;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* said;  // part of the error text
  };
  // The second filter compiles as an expression but is a text field, not a true or false
  // condition, so it has to be refused too.
  const Case cases[] = {
      {"FilterThatDoesNotCompile", {"list", table_, "--filter", "NOM ="}, "Filter"},
      {"FilterThatIsNoCondition", {"list", table_, "--filter", "NOM"}, "Filter"},
      {"UnknownTag", {"list", table_, "--index", "NOPE"}, "NOPE"},
      {"IndexOnAnUnknownField", {"index", table_, "X", "UPPER(NOPE)"}, "NOPE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.args), 1) << c.name;
    // Nothing may reach standard output, or a caller could take it for a partial answer.
    EXPECT_EQ(out_, "") << c.name;
    EXPECT_NE(err_.find(c.said), std::string::npos) << c.name << ": " << err_;
  }
  // A sound filter still answers.
  ASSERT_EQ(Tool({"list", table_, "--index", "NOM", "--filter", "NOM = 'DURAND'"}), 0) << err_;
  EXPECT_EQ(Lines().size(), 1u);
}

// A case either succeeds and is checked against the dump, or fails and is checked against the
// error, so status decides where expected is searched.
struct ValueCase {
  const char* name;
  std::vector<std::string> assignments;
  int status;
  const char* expected;  // in the dump (status 0) or in the error (status 1)
};

class DbftoolValues : public DbftoolDataset, public ::testing::WithParamInterface<ValueCase> {};

// Values as a user types them: dates with two- or four-digit years, and the errors that name
// the field and show the text as typed; nothing is written when a value is refused.
TEST_P(DbftoolValues, AppendTakesOrRefusesTheValue) {
  const ValueCase& c = GetParam();
  const std::string before = Read(table_);
  // A valid NOM goes first, so a refusal can come only from the case's own value and must hold
  // back the good field as well.
  std::vector<std::string> args = {"append", table_, "NOM=DURAND"};
  args.insert(args.end(), c.assignments.begin(), c.assignments.end());
  EXPECT_EQ(Tool(args), c.status) << err_;
  if (c.status == 0) {
    ASSERT_EQ(Tool({"dump", table_}), 0) << err_;
    EXPECT_TRUE(Contains(c.expected)) << out_;
  } else {
    EXPECT_NE(err_.find(c.expected), std::string::npos) << err_;
    EXPECT_EQ(Read(table_), before);
  }
}

// Several cases sit right at a limit: PRENOM takes 30 characters and refuses 31, and 29 letters
// plus two accented ones also make 31. The 7O.5 holds a capital letter O, not a zero. RAPPORT
// refuses 16 digits before the point but rounds 1.23456789012345678 to 1.2346.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbftoolValues,
    ::testing::Values(
        // In the hundred years that end 49 years after this year (1985 until 2035).
        ValueCase{"TwoDigitYear", {"NAISSANCE=12/05/85"}, 0, "\"NAISSANCE\":\"1985-05-12\""},
        ValueCase{"YearOneStaysYearOne", {"EXAMEN=01/01/0001"}, 0, "\"EXAMEN\":\"0001-01-01\""},
        ValueCase{"FullYear", {"EXAMEN=21/12/2026"}, 0, "\"EXAMEN\":\"2026-12-21\""},
        ValueCase{"NoSuchDate", {"NAISSANCE=31/02/85"}, 1, "Field NAISSANCE: '31/02/85'"},
        ValueCase{"IntegerAsTyped", {"TAILLE=17.9"}, 1, "Field TAILLE: '17.9'"},
        ValueCase{"DecimalAsTyped", {"ACTUEL=7O.5"}, 1, "Field ACTUEL: '7O.5'"},
        ValueCase{"TextTooLong", {"PRENOM=" + std::string(31, 'x')}, 1, "Field PRENOM"},
        // A number goes through a double: more digits than it keeps are refused, never changed;
        // decimals beyond the field's are rounded as the field says.
        ValueCase{"MoreDigitsThanANumberKeeps",
                  {"RAPPORT=1234567890123456"},
                  1,
                  "Field RAPPORT: '1234567890123456' has more than 15 digits"},
        ValueCase{"DecimalsBeyondTheFieldAreRounded",
                  {"RAPPORT=1.23456789012345678"},
                  0,
                  "\"RAPPORT\":1.2346"},
        ValueCase{"AccentedTextTooLong",
                  {"PRENOM=" + std::string(29, 'x') + "\xC3\xA9\xC3\xA9"},
                  1,
                  "Field PRENOM"},
        ValueCase{"TextThatFits",
                  {"PRENOM=" + std::string(30, 'x')},
                  0,
                  "\"PRENOM\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbftoolDataset, ImportRefusesALineWithANulByte) {
  const std::string csv = dir_ + "/rows.csv";
  // The explicit length of 34 (11 + 12 + 11 bytes) carries the NUL into the string; built from the
  // literal alone, it would stop after MAR.
  std::ofstream(csv, std::ios::binary) << std::string("NOM,PRENOM\nDURAND,Paul\nMAR\0TIN,Jo\n", 34);
  EXPECT_EQ(Tool({"import", table_, csv}), 1);
  EXPECT_NE(err_.find("line 3"), std::string::npos) << err_;
  EXPECT_NE(err_.find("NOM"), std::string::npos) << err_;
  ASSERT_EQ(Tool({"dump", table_}), 0);
  EXPECT_EQ(Lines().size(), 1u) << out_;  // the line before it stays
}

TEST_F(DbftoolDataset, ImportRefusesTextLongerThanItsFieldWithTheLine) {
  const std::string csv = dir_ + "/rows.csv";
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the import opens it.
  std::ofstream(csv, std::ios::binary)
      << "NOM,PRENOM\nDURAND,Paul\n" + std::string(31, 'M') + ",Jo\n";
  EXPECT_EQ(Tool({"import", table_, csv}), 1);
  EXPECT_NE(err_.find("line 3: Field NOM"), std::string::npos) << err_;
}

TEST_F(DbftoolDataset, AnEditOfARowAnotherProcessHoldsFailsWithRecordLocked) {
  ASSERT_EQ(Tool({"append", table_, "NOM=A"}), 0) << err_;
  // One pipe for each direction: to feeds the peer's standard input, from carries its standard
  // output back.
  int to[2], from[2];
  ASSERT_EQ(pipe(to), 0);
  ASSERT_EQ(pipe(from), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    // Without this the peer would itself hold the write end of its own input and could never see
    // it close.
    close(to[1]);
    close(from[0]);
    const std::string exe = std::string(TEST_HELPER_DIR) + "/dataset_peer";
    execl(exe.c_str(), exe.c_str(), "hold", table_.c_str(), "1", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  close(to[0]);
  // With the parent's copy of the write end closed, a peer that dies early gives end of file, and
  // the read below fails instead of blocking forever.
  close(from[1]);
  FILE* peer_out = fdopen(from[0], "r");
  char line[64] = {};
  // Waits for the peer to report its hold, so the edit below cannot run ahead of it.
  ASSERT_NE(std::fgets(line, sizeof line, peer_out), nullptr);
  EXPECT_STREQ(line, "held\n");
  EXPECT_EQ(Tool({"edit", table_, "1", "NOM=B"}), 1);
  EXPECT_EQ(err_, "Record locked.\n");
  // If the peer is already gone, the write now returns an error that the expectation reports,
  // where the default signal would kill the whole test program.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write(to[1], "\n", 1), 1);
  close(to[1]);
  std::fclose(peer_out);
  int status = 0;
  // Waiting for the peer to exit ensures that its locks are gone before the same edit is tried
  // again and must succeed.
  waitpid(pid, &status, 0);
  EXPECT_EQ(Tool({"edit", table_, "1", "NOM=B"}), 0) << err_;
}

}  // namespace
