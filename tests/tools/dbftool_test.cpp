// dbftool info, dump, create and install-data, run as the separate program they are.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/translate_text.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/table/dbf_file.h"
#include "tools/support/run_tool.h"

namespace {

using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::SmallExamTable;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

// Runs dbftool as a separate process and compares its output, errors, exit status and the files it
// leaves. Tables come from TableBytes, from the create command or from install-data, and the code
// page round trip writes its record through the engine's own classes before dump reads it. Wrong
// calls must end with status 2, and failures on files with status 1. Several tests also compare
// file bytes, since a refused or read-only command must leave existing files alone.
TEST(Dbftool, DumpShowsActiveRecordsAsJsonLines) {
  TempDir dir;
  const std::string path = dir.File("exam.dbf");
  WriteAll(path, SmallExamTable().Build());
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  // Record 2 is deleted and left out, yet the next line keeps its own number, 3. Blank date,
  // number and logical fields show as null.
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"DUPONT\",\"NAISSANCE\":"
            "\"1970-01-15\",\"TAILLE\":175,\"ACTUEL\":72.5,\"ACTIF\":true}}\n"
            "{\"recno\":3,\"deleted\":false,\"values\":{\"NOM\":\"LEGRAND\",\"NAISSANCE\":null,"
            "\"TAILLE\":180,\"ACTUEL\":null,\"ACTIF\":null}}\n");
}

TEST(Dbftool, DumpReadsALevelThreeTable) {
  TempDir dir;
  const std::string path = dir.File("old.dbf");
  TableBytes t;
  t.version = 0x03;
  t.languageDriver = 0;
  t.fields = {{"CODE", 'N', 5}, {"LIBELLE", 'C', 12}, {"PRIX", 'N', 7, 2}, {"VU", 'D', 8}};
  // Each record is 1 + 5 + 12 + 7 + 8 = 33 characters, and a star in the first marks it deleted.
  // Numbers come with leading zeros or blanks, so 00042 must read as 42.
  t.records = {" 00042Premier        1.5019991231", "*   17Efface       -12.00        ",
               "    -3Dernier     1234.56        "};
  WriteAll(path, t.Build());
  RunResult info = RunTool(dir, {"info", "--json", path});
  // A reverse search limited to position 0 tests only whether the output begins with this text.
  EXPECT_EQ(info.out.rfind("{\"format\":\"dBase III\",\"version\":3,", 0), 0u) << info.out;
  RunResult r = RunTool(dir, {"dump", "--deleted", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"values\":{\"CODE\":42,\"LIBELLE\":\"Premier\","
            "\"PRIX\":1.5,\"VU\":\"1999-12-31\"}}\n"
            "{\"recno\":2,\"deleted\":true,\"values\":{\"CODE\":17,\"LIBELLE\":\"Efface\","
            "\"PRIX\":-12,\"VU\":null}}\n"
            "{\"recno\":3,\"deleted\":false,\"values\":{\"CODE\":-3,\"LIBELLE\":\"Dernier\","
            "\"PRIX\":1234.56,\"VU\":null}}\n");
}

TEST(Dbftool, DumpWithDeletedShowsEveryRecord) {
  TempDir dir;
  const std::string path = dir.File("exam.dbf");
  WriteAll(path, SmallExamTable().Build());
  RunResult r = RunTool(dir, {"dump", path, "--deleted"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"recno\":2,\"deleted\":true,\"values\":{\"NOM\":\"MARTIN\""),
            std::string::npos)
      << r.out;
  // One line end per record: all three are shown, the deleted one included.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
}

TEST(Dbftool, DumpConvertsTheTablesCodePageToUtf8) {
  TempDir dir;
  const std::string path = dir.File("fr.dbf");
  TableBytes t;
  t.languageDriver = 0x0E;  // code page 850: 0x82 is e acute
  t.fields = {{"NOM", 'C', 6}, {"MEMO", 'M', 10}};
  // The first record already points at memo block 1, written below. The second has a blank memo
  // field, and its quotes and backslash must come out escaped in the JSON.
  t.records = {std::string(" H\x82l\x8Ane") + "0000000001", " \"a\\b\" " + std::string(10, ' ')};
  WriteAll(path, t.Build());
  {
    // The inner block closes the memo file before the tool opens it.
    dbf::TDbaseMemoFile memo(dir.File("fr.dbt"), dbf::tfDBase4, 512);
    memo.SetMode(dbf::amExclusiveCreate);
    memo.OpenMemoFile();
    int32_t block = 0;
    memo.SaveMemo(block, 0, "Tr\x8As bien");
    // The block number comes back through the argument; it must be 1 because the record's memo
    // field says so.
    ASSERT_EQ(block, 1);
  }
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"H\xC3\xA9l\xC3\xA8ne\","
      "\"MEMO\":\"Tr\xC3\xA8s bien\"}}\n"
      "{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"\\\"a\\\\b\\\"\",\"MEMO\":null}}\n");
}

TEST(Dbftool, InfoAndDumpNeverChangeTheFile) {
  TempDir dir;
  const std::string path = dir.File("exam.dbf");
  TableBytes t = SmallExamTable();
  t.recordCount = 9;  // wrong: the open repairs it in memory only
  t.version = 0x8B;   // no memo field: the open clears the bit in memory only
  const std::vector<uint8_t> bytes = t.Build();
  WriteAll(path, bytes);
  EXPECT_EQ(RunTool(dir, {"info", path}).status, 0);
  EXPECT_EQ(RunTool(dir, {"info", "--json", path}).status, 0);
  EXPECT_EQ(RunTool(dir, {"dump", "--deleted", path}).status, 0);
  // Both wrong header values must still be in the file after three commands that opened it.
  EXPECT_EQ(ReadAll(path), bytes);
}

TEST(Dbftool, CreateThenInfoReadsTheDefinitionBack) {
  TempDir dir;
  const std::string path = dir.File("new.dbf");
  // Field names are given in small letters and come back in capitals; 0x57 comes back as 87.
  RunResult c =
      RunTool(dir, {"create", path, "--level", "4", "--ldid", "0x57", "nom:C:20", "taille:N:3",
                    "poids:N:6:2", "naissance:D", "actif:L", "notes:M", "long:C:300"});
  ASSERT_EQ(c.status, 0) << c.err;
  RunResult r = RunTool(dir, {"info", "--json", path});
  ASSERT_EQ(r.status, 0) << r.err;
  // The date depends on the day of the run, so it is copied from the output and not itself
  // checked. The search text is 14 characters long, and a quoted date takes 12.
  const std::string today = r.out.substr(r.out.find("\"last_update\":") + 14, 12);
  // The header is 32 bytes, 32 for each of 7 fields and 1 to end them: 257. The record is the
  // deletion mark plus the widths: 1 + 20 + 3 + 6 + 8 + 1 + 10 + 300 = 349. An offset is the sum
  // of what stands before it, so TAILLE starts at 21.
  EXPECT_EQ(
      r.out,
      "{\"format\":\"dBase IV\",\"version\":139,\"last_update\":" + today +
          ",\"record_count\":0,\"header_size\":257,\"record_size\":349,"
          "\"language_driver\":87,\"code_page\":1252,\"used_code_page\":1252,"
          "\"memo_block_size\":512,\"tags\":[],\"fields\":["
          "{\"name\":\"NOM\",\"type\":\"C\",\"width\":20,\"decimals\":0,\"offset\":1},"
          "{\"name\":\"TAILLE\",\"type\":\"N\",\"width\":3,\"decimals\":0,\"offset\":21},"
          "{\"name\":\"POIDS\",\"type\":\"N\",\"width\":6,\"decimals\":2,\"offset\":24},"
          "{\"name\":\"NAISSANCE\",\"type\":\"D\",\"width\":8,\"decimals\":0,\"offset\":30},"
          "{\"name\":\"ACTIF\",\"type\":\"L\",\"width\":1,\"decimals\":0,\"offset\":38},"
          "{\"name\":\"NOTES\",\"type\":\"M\",\"width\":10,\"decimals\":0,\"offset\":39},"
          "{\"name\":\"LONG\",\"type\":\"C\",\"width\":300,\"decimals\":0,\"offset\":49}]}\n");
  // The table exists by now, and create must not replace it.
  RunResult again = RunTool(dir, {"create", path, "A:C:1"});
  EXPECT_EQ(again.status, 1);
}

TEST(Dbftool, CreateChoosesTheLanguageDriverWithoutLdid) {
  TempDir dir;
  const std::string path = dir.File("ld.dbf");
  ASSERT_EQ(RunTool(dir, {"create", path, "A:C:5"}).status, 0);
  // Byte 29 of the header holds the language driver; 0x0E is the choice when --ldid is not given.
  EXPECT_EQ(ReadAll(path)[29], 0x0E);
}

// An argument that is just "@" stands for the table path, which is known only once the test has
// its directory.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitsTwo) {
  TempDir dir;
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args) {
    if (a == "@") a = dir.File("t.dbf");
  }
  RunResult r = RunTool(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  // ReadAll gives no bytes for a missing file, so this shows that a rejected call wrote no table.
  EXPECT_FALSE(testing_support::ReadAll(dir.File("t.dbf")).size() > 0);
}

// Each create case breaks one rule: ABCDEFGHIJK has 11 characters where a field name may have 10,
// and 0x1FF is 511, more than the one header byte of the language driver can hold.
INSTANTIATE_TEST_SUITE_P(
    Calls, Usage,
    ::testing::Values(UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"frobnicate"}},
                      UsageCase{"InfoWithoutTable", {"info"}},
                      UsageCase{"InfoUnknownOption", {"info", "@", "--xml"}},
                      UsageCase{"CreateWithoutFields", {"create", "@"}},
                      UsageCase{"CreateBadField", {"create", "@", "NOM"}},
                      UsageCase{"CreateBadType", {"create", "@", "NOM:Q:3"}},
                      UsageCase{"CreateNameTooLong", {"create", "@", "ABCDEFGHIJK:C:3"}},
                      UsageCase{"CreateBadWidth", {"create", "@", "N:N:30"}},
                      UsageCase{"CreateBadLdid", {"create", "@", "--ldid", "0x1FF", "A:C:1"}},
                      UsageCase{"CreateBadLevel", {"create", "@", "--level", "7", "A:C:1"}},
                      UsageCase{"InstallWithoutDir", {"install-data"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Empty bytes mean that no file is written at all. The message "@" stands for the file-not-found
// text, which needs the path of the running test.
struct ErrorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, GoToStandardErrorAsOneLine) {
  TempDir dir;
  const std::string path = dir.File("bad.dbf");
  if (!GetParam().bytes.empty()) WriteAll(path, GetParam().bytes);
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  std::string expected = GetParam().message;
  if (expected == "@") expected = "Open: file not found: \"" + path + "\".";
  // The tool puts the quoted path before this message, so the expected text gets it too. The
  // file-not-found text begins with "Open:" and is left as it is.
  if (expected.rfind("Invalid DBF file", 0) == 0) expected = "\"" + path + "\": " + expected;
  EXPECT_EQ(r.err, expected + "\n");
  // A damaged table stays as it was; for the missing one, both sides are empty, so dump must not
  // have written anything there.
  EXPECT_EQ(ReadAll(path), GetParam().bytes);
}

// Only the version byte differs from the table that dump reads without trouble in the first test.
std::vector<uint8_t> BadVersion() {
  TableBytes t = SmallExamTable();
  t.version = 0x00;
  return t.Build();
}

INSTANTIATE_TEST_SUITE_P(Tables, Errors,
                         ::testing::Values(ErrorCase{"Missing", {}, "@"},
                                           ErrorCase{"BadVersion", BadVersion(),
                                                     "Invalid DBF file."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dbftool, InstallDataMakesTheDeliveredTableOnce) {
  TempDir dir;
  const std::string data = dir.File("Talvoren");
  RunResult r = RunTool(dir, {"install-data", data});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = data + "/talvoren.dbf";
  const std::vector<uint8_t> bytes = ReadAll(table);
  // No records yet: the header of 449 bytes and one byte after it. The header is 32 + 13 * 32 + 1,
  // which makes 13 fields.
  ASSERT_EQ(bytes.size(), 449u + 1);
  EXPECT_EQ(bytes[0], 0x8B);
  // Header and record sizes are two-byte numbers with the low byte first.
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), 449);
  EXPECT_EQ(bytes[10] | (bytes[11] << 8), 145);
  EXPECT_EQ(bytes[28], 0);     // no production index yet
  EXPECT_EQ(bytes[29], 0x0E);  // code page 850, French
  RunResult info = RunTool(dir, {"info", "--json", table});
  EXPECT_NE(info.out.find("{\"name\":\"RAPPORT\",\"type\":\"N\",\"width\":10,\"decimals\":4,"
                          "\"offset\":125}"),
            std::string::npos);
  // The empty memo file beside it: its header block only, next free block 1, 512-byte blocks.
  std::vector<uint8_t> memo(512, 0);
  // Low bytes come first here as well: the next free block is 1, and the 2 in byte 21 makes the
  // block size 2 * 256 = 512.
  memo[0] = 1;
  memo[21] = 2;
  EXPECT_EQ(ReadAll(data + "/talvoren.dbt"), memo);
  EXPECT_NE(info.out.find("\"code_page\":850,\"used_code_page\":850,\"memo_block_size\":512,"),
            std::string::npos)
      << info.out;
  // The second run must fail and leave both files as the first run made them, so data already
  // entered is not lost.
  RunResult again = RunTool(dir, {"install-data", data});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(ReadAll(table), bytes);
  EXPECT_EQ(ReadAll(data + "/talvoren.dbt"), memo);
}

TEST(Dbftool, CreateRefusesToReplaceAMemoFile) {
  TempDir dir;
  // Only the memo file exists, not the table. The memo field makes create need that very name.
  WriteAll(dir.File("t.dbt"), {1, 2, 3});
  RunResult r = RunTool(dir, {"create", dir.File("t.dbf"), "notes:M"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadAll(dir.File("t.dbt")), (std::vector<uint8_t>{1, 2, 3}));
  // The refusal must not leave table content behind either.
  EXPECT_TRUE(ReadAll(dir.File("t.dbf")).empty());
}

// Text and memos written by the engine in code pages 850 and 1252 read back identically.
class CodePageRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(CodePageRoundTrip, DumpShowsTheSameText) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  const int languageDriver = GetParam();
  ASSERT_EQ(RunTool(dir, {"create", path, "--ldid", std::to_string(languageDriver), "nom:C:12",
                          "notes:M"})
                .status,
            0);
  // The literal is split because a is a hexadecimal digit: written together, it would become part
  // of the escape before it.
  const std::string ansiName =
      "H\xE9l\xE8ne \xC7"
      "a";  // in code page 1252
  const std::string ansiMemo =
      "El\xE8ve \xE0 l'\xE9"
      "cole, tr\xE8s bien";
  {
    // The inner block ends before dump runs, so the table is closed by the time the tool opens it.
    dbf::TDbfFile table(path);
    table.SetMode(dbf::amSharedOpen);
    table.OpenTable();
    // The page follows from the language driver given to create, so the engine and the tool work
    // from the same header byte.
    const int cp = table.UseCodePage();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    table.BlankRecord(record.data());
    const std::string name = dbf::TranslateText(1252, cp, ansiName);
    table.WriteFieldValue(0, dbf::dkString, name.c_str(), record.data());
    int32_t block = 0;
    // The memo is saved first because the record stores its block number, known only after
    // SaveMemo has set it.
    table.MemoFile()->SaveMemo(block, 0, dbf::TranslateText(1252, cp, ansiMemo));
    table.WriteFieldValue(1, dbf::dkInteger, &block, record.data());
    table.AppendRecord(record.data());
    // In page 850 the accented letters have other bytes, such as 0x82 for e acute. In 1252 the
    // translation has the same page on both sides and changes nothing.
    if (cp == 850) {
      EXPECT_EQ(name,
                "H\x82l\x8Ane \x80"
                "a");
    } else {
      EXPECT_EQ(name, ansiName);
    }
  }
  RunResult r = RunTool(dir, {"dump", path});
  ASSERT_EQ(r.status, 0) << r.err;
  // One expected text serves both pages: the stored bytes differ, the UTF-8 output must not.
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"H\xC3\xA9l\xC3\xA8ne \xC3\x87"
            "a\","
            "\"NOTES\":\"El\xC3\xA8ve \xC3\xA0 l'\xC3\xA9"
            "cole, tr\xC3\xA8s bien\"}}\n");
}

// 0x0E selects code page 850 and 0x57 selects 1252.
INSTANTIATE_TEST_SUITE_P(Pages, CodePageRoundTrip, ::testing::Values(0x0E, 0x57),
                         [](const auto& info) {
                           return info.param == 0x0E ? std::string("Oem850")
                                                     : std::string("Ansi1252");
                         });

// Where the file system tells capitals from small letters, the delivered table would not overwrite
// this file but stand beside it, so the refusal has to come from a comparison that ignores case.
TEST(Dbftool, InstallDataRefusesATableWhoseNameDiffersInCase) {
  TempDir dir;
  const std::string existing = dir.File("Talvoren.DBF");
  WriteAll(existing, {1, 2, 3});
  RunResult r = RunTool(dir, {"install-data", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadAll(existing), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
