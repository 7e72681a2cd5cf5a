// dbftool on tables written by other programs: FoxPro variants and forms, logical Y/N, a
// record one byte short, --no-memo, --code-page, two-digit years, file names in any case.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/foxpro_bytes.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "tools/support/run_tool.h"

namespace {

using testing_support::FoxProMemoFile;
using testing_support::ReadAll;
using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::VisualFoxProTable;
using testing_support::WriteAll;

// Builds tables byte by byte as other programs leave them, runs dbftool on them in a temporary
// directory, and compares output, messages and exit status. Tables that can only be read must
// still dump correctly, while append fails with status 1. Where a test keeps the bytes from
// before, it compares them at the end to show that no command wrote to the file. MemoTable gives
// two tests the same record, once without its memo file and once with a memo file whose name
// differs in case.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DbftoolOtherTables, InfoNamesTheFoxProVariant) {
  TempDir dir;
  struct Case {
    uint8_t version;
    const char* variant;
  };
  // The cases share one path, so each pass overwrites the table and memo file of the pass before.
  for (const Case& c : {Case{0x30, "Visual FoxPro"}, Case{0xF5, "FoxPro 2 with memo fields"},
                        Case{0xFB, "FoxBASE with memo fields"}}) {
    TableBytes t;
    t.version = c.version;
    t.languageDriver = 0x03;
    t.fields = {{"NAME", 'C', 6}, {"NOTE", 'M', 10}};
    const std::string path = dir.File("fox.dbf");
    WriteAll(path, t.Build());
    // The table has a memo field, so an empty memo file with the FoxPro extension is put beside
    // it.
    WriteAll(dir.File("fox.fpt"), FoxProMemoFile(64, {}));
    RunResult r = RunTool(dir, {"info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    char line[96];
    std::snprintf(line, sizeof line, "Format:           FoxPro: %s (version byte 0x%02X)\n",
                  c.variant, c.version);
    EXPECT_TRUE(Contains(r.out, line)) << r.out;
    RunResult j = RunTool(dir, {"info", "--json", path});
    EXPECT_TRUE(Contains(j.out, std::string("\"format\":\"FoxPro\",\"variant\":\"") + c.variant))
        << j.out;
  }
}

TEST(DbftoolOtherTables, DumpReadsAVisualFoxProTable) {
  TempDir dir;
  const std::string path = dir.File("vfp.dbf");
  const std::vector<uint8_t> before = VisualFoxProTable().Build();
  WriteAll(path, before);
  // The memo file's name is in capitals while the table's is not, so this dump also depends on
  // finding it whatever the case.
  WriteAll(dir.File("VFP.FPT"), FoxProMemoFile(64, {"Premier memo"}));
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"values\":{\"NAME\":\"ALICE\",\"COUNT\":21,\"NEG\":-5,"
            "\"PRICE\":12.3456,\"WHEN\":\"2024-05-17T13:45:30\",\"RATIO\":0.125,"
            "\"NOTE\":\"Premier memo\",\"PIC\":null,\"NICK\":\"Al\",\"RAW\":\"DEAD00\","
            "\"AGE\":42}}\n"
            "{\"recno\":2,\"deleted\":false,\"values\":{\"NAME\":\"BOB\",\"COUNT\":0,\"NEG\":0,"
            "\"PRICE\":-1.5,\"WHEN\":null,\"RATIO\":-2,\"NOTE\":null,\"PIC\":null,"
            "\"NICK\":\"Robert1234\",\"RAW\":\"414243444546\",\"AGE\":null}}\n");
  // Record 3 is marked deleted and was absent above; it also carries the lowest 32-bit integer,
  // -2147483648, and a very large double.
  RunResult deleted = RunTool(dir, {"dump", "--deleted", path});
  EXPECT_TRUE(Contains(deleted.out,
                       "{\"recno\":3,\"deleted\":true,\"values\":{\"NAME\":\"CAROL\","
                       "\"COUNT\":-2147483648,\"NEG\":7,\"PRICE\":0,\"WHEN\":null,"
                       "\"RATIO\":1e+300,\"NOTE\":null,\"PIC\":null,\"NICK\":null,"
                       "\"RAW\":\"414243444546\",\"AGE\":1}}\n"))
      << deleted.out;
  RunResult list = RunTool(dir, {"list", path});
  EXPECT_EQ(list.status, 0) << list.err;
  // Without options, list must print exactly what dump prints.
  EXPECT_EQ(list.out, r.out);
  RunResult info = RunTool(dir, {"info", path});
  EXPECT_TRUE(Contains(info.out, "Read only:        The table \"" + path +
                                     "\" can only be read: its field \"COUNT\" (type I)"))
      << info.out;
  RunResult append = RunTool(dir, {"append", path, "NAME=X"});
  EXPECT_EQ(append.status, 1);
  EXPECT_TRUE(Contains(append.err, "can only be read")) << append.err;
  // The refused append must leave the table as it was, byte for byte.
  EXPECT_EQ(ReadAll(path), before);
}

TEST(DbftoolOtherTables, LogicalsReadYAndNAsOtherProgramsWriteThem) {
  TempDir dir;
  const std::string path = dir.File("l.dbf");
  TableBytes t;
  t.fields = {{"OK", 'L', 1}};
  // The first character of each record is the deletion mark, the second the logical itself. A
  // question mark and a blank both stand for no value.
  t.records = {" T", " Y", " y", " t", " F", " N", " n", " f", " ?", "  "};
  WriteAll(path, t.Build());
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string values;
  // The search text "OK": is 5 characters long, so the value starts at at + 5 and runs to the next
  // brace. From "OK":true}} it takes true. Stepping on by 5 keeps the search from finding the same
  // place again.
  for (size_t at = 0; (at = r.out.find("\"OK\":", at)) != std::string::npos; at += 5) {
    values += r.out.substr(at + 5, r.out.find('}', at) - at - 5) + " ";
  }
  EXPECT_EQ(values, "true true true true false false false false null null ");
}

TEST(DbftoolOtherTables, ARecordOneByteShortIsReadAndNeverWritten) {
  TempDir dir;
  const std::string path = dir.File("short.dbf");
  TableBytes t;
  t.fields = {{"CODE", 'N', 4}, {"LIBELLE", 'C', 6}};
  // The deletion mark and the fields need 1 + 4 + 6 = 11 bytes, one more than the size given here,
  // so LIBELLE keeps only 5 bytes, just enough for Pomme.
  t.recordSize = 10;
  t.records = {" 0012Pomme"};
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"values\":{\"CODE\":12,\"LIBELLE\":\"Pomme\"}}\n");
  // The notice goes to standard error with status 0, so standard output stays pure JSON lines.
  EXPECT_EQ(r.err, "dbftool: \"" + path +
                       "\": the fields take 11 bytes but the record size is 10: the last field "
                       "\"LIBELLE\" is read as 5 bytes and the table can only be read.\n");
  RunResult append = RunTool(dir, {"append", path, "CODE=3"});
  EXPECT_EQ(append.status, 1);
  EXPECT_TRUE(
      Contains(append.err, "Invalid DBF file: the fields take 11 bytes but the record size is 10."))
      << append.err;
  EXPECT_EQ(ReadAll(path), before);
}

// NOTES holds block number 1 as ten digits, so the record points at a memo. The caller decides
// whether a memo file exists.
TableBytes MemoTable() {
  TableBytes t;
  t.version = 0x8B;
  t.languageDriver = 0x57;
  t.fields = {{"NOM", 'C', 8}, {"NOTES", 'M', 10}};
  t.records = {" DUPONT  0000000001"};
  return t;
}

TEST(DbftoolOtherTables, NoMemoReadsATableWhoseMemoFileIsMissing) {
  TempDir dir;
  const std::string path = dir.File("calls.dbf");
  WriteAll(path, MemoTable().Build());
  for (const char* command : {"dump", "list"}) {
    RunResult refused = RunTool(dir, {command, path});
    EXPECT_EQ(refused.status, 1) << command;
    // The refusal names the expected .dbt file and the option that gets round it.
    EXPECT_EQ(refused.err, "Open: file not found: \"" + dir.File("calls.dbt") +
                               "\". The option --no-memo reads the table without its memo file.\n")
        << command;
    RunResult r = RunTool(dir, {command, path, "--no-memo"});
    EXPECT_EQ(r.status, 0) << command << r.err;
    // NOTES is null although the record holds a block number, because there is no file to read it
    // from.
    EXPECT_EQ(r.out,
              "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"DUPONT\",\"NOTES\":null}}\n")
        << command;
  }
  // export takes the option too: the memo column is there, empty.
  const std::string csv = dir.File("calls.csv");
  RunResult refused = RunTool(dir, {"export", path, "--csv", csv});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("The option --no-memo reads the table without its memo file."),
            std::string::npos)
      << refused.err;
  // The refused export must not leave a CSV file behind.
  EXPECT_FALSE(std::filesystem::exists(csv));
  RunResult exported = RunTool(dir, {"export", path, "--csv", csv, "--no-memo"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const std::vector<uint8_t> bytes = ReadAll(csv);
  // Ten characters cover the nine of the header line and its carriage return, which shows that the
  // memo column is kept.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 10), "NOM,NOTES\r");
  // Reading without the memo file must not create one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("calls.dbt")));
}

TEST(DbftoolOtherTables, MemoFileFoundWhateverTheCaseOfItsName) {
  TempDir dir;
  const std::string path = dir.File("CALLS.dbf");
  WriteAll(path, MemoTable().Build());
  // Two blocks of 512 bytes: block 0 is the header, zeroed below, and block 1 holds the memo that
  // the record points at.
  std::vector<uint8_t> memo(1024, ' ');
  std::fill(memo.begin(), memo.begin() + 512, uint8_t{0});
  // The next free block is 2, since block 1 is taken; the block size follows at byte 20.
  dbf::EncodeFixed32(memo.data(), 2);
  dbf::EncodeFixed16(memo.data() + 20, 512);
  dbf::EncodeFixed32(memo.data() + 512, 0x0008FFFF);
  // The length counts the 8 bytes in front of the text as well: 8 + 7 = 15. The text therefore
  // starts at 512 + 8 = 520.
  dbf::EncodeFixed32(memo.data() + 516, 8 + 7);
  std::memcpy(memo.data() + 520, "Bonjour", 7);
  // Both the name and the extension differ in case from what CALLS.dbf would suggest.
  WriteAll(dir.File("calls.DBT"), memo);
  RunResult r = RunTool(dir, {"dump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"DUPONT\",\"NOTES\":\"Bonjour\"}}\n");
}

TEST(DbftoolOtherTables, CodePageReadsADosTableWithoutChangingIt) {
  TempDir dir;
  const std::string path = dir.File("dos.dbf");
  TableBytes t;
  // With no language driver the table does not name its code page, so the tool falls back to the
  // ANSI page unless --code-page is given.
  t.languageDriver = 0;
  t.fields = {{"NOM", 'C', 6}};
  t.records = {" Cr\x8Ame "};
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  // The same byte 0x8A is S with caron in code page 1252 and e grave in 850, so the output tells
  // which page was used.
  const std::string ansi =
      "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"Cr\xC5\xA0me\"}}\n";
  const std::string dos = "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"Cr\xC3\xA8me\"}}\n";
  EXPECT_EQ(RunTool(dir, {"dump", path}).out, ansi);
  EXPECT_EQ(RunTool(dir, {"dump", "--code-page", "850", path}).out, dos);
  EXPECT_EQ(RunTool(dir, {"list", path, "--code-page", "850"}).out, dos);
  RunResult info = RunTool(dir, {"info", path, "--code-page", "850"});
  EXPECT_TRUE(Contains(info.out, "Used code page:   850\n")) << info.out;
  EXPECT_TRUE(Contains(info.out, "Code pages:       437,")) << info.out;
  EXPECT_TRUE(Contains(info.out, ",850,")) << info.out;
  // A number that is no usable page fails with status 1; a value that is no number, or a missing
  // value, is a usage error with status 2.
  RunResult unknown = RunTool(dir, {"dump", "--code-page", "12345", path});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "Code page 12345 cannot be used: dbftool info lists the code pages it reads.\n");
  EXPECT_EQ(RunTool(dir, {"dump", "--code-page", "dos", path}).status, 2);
  EXPECT_EQ(RunTool(dir, {"dump", path, "--code-page"}).status, 2);
  // The option changes only how the text is read, never the language driver stored in the table.
  EXPECT_EQ(ReadAll(path), before);
}

// A year byte of 6 would be 1906 if simply added to 1900; info is expected to show 2006.
TEST(DbftoolOtherTables, InfoReadsATwoDigitYear) {
  TempDir dir;
  const std::string path = dir.File("y.dbf");
  TableBytes t = testing_support::SmallExamTable();
  t.year = 1906;  // year byte 6, meant as 2006
  WriteAll(path, t.Build());
  RunResult r = RunTool(dir, {"info", path});
  EXPECT_TRUE(Contains(r.out, "Last update:      2006-05-17\n")) << r.out;
}

}  // namespace
