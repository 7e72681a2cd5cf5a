// dbftool on files whose values lie: a memo length past its bounds (dump names the record and
// the field, check reports it), a header count above the file's records, a dBase IV version
// byte read as dBase III.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "tools/support/run_tool.h"

namespace {

using testing_support::RunResult;
using testing_support::RunTool;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A dBase IV memo file of 512-byte blocks holding `memos` from block 1 on, one block each.
std::vector<uint8_t> MemoFile(const std::vector<std::string>& memos) {
  // Block 0 is the header. It holds the number of the block after the last memo, so two memos give
  // 3 and a file of 1536 bytes.
  std::vector<uint8_t> b(512, 0);
  dbf::EncodeFixed32(b.data(), static_cast<uint32_t>(1 + memos.size()));
  dbf::EncodeFixed16(b.data() + 20, 512);
  for (const std::string& m : memos) {
    std::vector<uint8_t> block(512, ' ');
    dbf::EncodeFixed32(block.data(), 0x0008FFFF);
    // The stated length includes the eight bytes before the text: "rouge" is stored as 13. A memo
    // passed in must not exceed 504 bytes, because the copy below does not check it against the
    // block.
    dbf::EncodeFixed32(block.data() + 4, static_cast<uint32_t>(m.size() + 8));
    std::copy(m.begin(), m.end(), block.begin() + 8);
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

class DbftoolBounds : public ::testing::Test {
 protected:
  // Writes the table and its memo file under the same stem. firstLength goes into the file as it
  // is, so it must include the eight leading bytes: 5 + 8 is the true value for "rouge".
  void Make(uint32_t firstLength) {
    TableBytes t;
    t.version = 0x8B;
    t.fields = {{"NOM", 'C', 6}, {"NOTE", 'M', 10}};
    // Each record is the deletion flag, six characters of NOM and ten digits naming the memo's
    // block, 17 bytes in all.
    t.records = {" Pomme 0000000001", " Poire 0000000002"};
    path = dir.File("t.dbf");
    WriteAll(path, t.Build());
    std::vector<uint8_t> memo = MemoFile({"rouge", "jaune"});
    // Block 1 begins at byte 512 and its length stands four bytes in, at 516. Only the memo of
    // record 1 is altered; record 2 keeps a sound one.
    dbf::EncodeFixed32(memo.data() + 512 + 4, firstLength);
    WriteAll(dir.File("t.dbt"), memo);
  }
  TempDir dir;
  std::string path;
};

TEST_F(DbftoolBounds, SoundMemosAreOk) {
  Make(5 + 8);
  RunResult c = RunTool(dir, {"check", path});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_EQ(c.out, "ok\n");
}

TEST_F(DbftoolBounds, AMemoPastItsBoundsIsNamedByDumpAndCheck) {
  Make(0x7FFFFFF0);
  RunResult d = RunTool(dir, {"dump", path});
  EXPECT_EQ(d.status, 1);
  // The message gives the text length without the eight leading bytes: 0x7FFFFFF0 is 2147483632,
  // less 8 is 2147483624.
  EXPECT_TRUE(Contains(d.err, "Record 1, field NOTE: Damaged memo file \"" + dir.File("t.dbt") +
                                  "\": the memo at block 1 (offset 512) states 2147483624 bytes"))
      << d.err;
  RunResult c = RunTool(dir, {"check", path});
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Contains(c.out, "record 1, field NOTE: Damaged memo file")) << c.out;
  // One bad memo must not make check blame the next record, whose memo in block 2 is intact.
  EXPECT_FALSE(Contains(c.out, "record 2")) << c.out;
}

TEST_F(DbftoolBounds, ExportStopsAtAMemoPastItsBoundsAndLeavesNoFile) {
  Make(0x7FFFFFF0);
  const std::string csv = dir.File("out.csv");
  RunResult e = RunTool(dir, {"export", path, "--csv", csv});
  EXPECT_EQ(e.status, 1);
  EXPECT_TRUE(Contains(e.err, "Record 1, field NOTE: Damaged memo file")) << e.err;
  EXPECT_TRUE(testing_support::ReadAll(csv).empty());
}

TEST_F(DbftoolBounds, AHeaderCountAboveTheRecordsIsReported) {
  Make(5 + 8);
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  // The record count is the 32-bit number at offset 4. It becomes 9 while the two records stay in
  // place.
  dbf::EncodeFixed32(bytes.data() + 4, 9);
  WriteAll(path, bytes);
  RunResult d = RunTool(dir, {"dump", path});
  // dump treats the wrong count as a warning: it goes to standard error and the status stays 0.
  // For check the same sentence is a finding, on standard output with status 1.
  EXPECT_EQ(d.status, 0);
  EXPECT_TRUE(Contains(d.err, "the header counts 9 records but the file holds 2.")) << d.err;
  RunResult c = RunTool(dir, {"check", path});
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Contains(c.out, "the header counts 9 records but the file holds 2.")) << c.out;
}

TEST_F(DbftoolBounds, InfoSaysWhatTheVersionByteSaysAndHowTheTableIsRead) {
  Make(5 + 8);
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  bytes[29] = 0;  // language driver 0: read as dBase III
  WriteAll(path, bytes);
  RunResult r = RunTool(dir, {"info", path});
  EXPECT_EQ(r.status, 0) << r.err;
  // The version byte is still the 0x8B written by Make, so info has to show both the stated format
  // and the one used for reading.
  EXPECT_TRUE(Contains(r.out,
                       "Format:           dBase IV (version byte 0x8B), read as dBase III: "
                       "language driver 0\n"))
      << r.out;
}

}  // namespace

namespace {

// A numeric tag whose key length is not that of its packed keys (8 instead of 12): the tag is
// refused as damaged, never compared; info and dump still read the table, and reindex mends
// the header from the expression.
TEST(DbftoolKeyLayout, ATagWhoseKeyTypeAndLengthDisagreeIsRefused) {
  TempDir dir;
  const std::string path = dir.File("n.dbf");
  ASSERT_EQ(RunTool(dir, {"create", path, "NOM:C:10", "TAILLE:N:3"}).status, 0);
  ASSERT_EQ(RunTool(dir, {"append", path, "NOM=A", "TAILLE=5"}).status, 0);
  ASSERT_EQ(RunTool(dir, {"append", path, "NOM=B", "TAILLE=7"}).status, 0);
  ASSERT_EQ(RunTool(dir, {"index", path, "T", "TAILLE"}).status, 0);
  const std::string mdx = dir.File("n.mdx");
  std::vector<uint8_t> bytes = testing_support::ReadAll(mdx);
  // The four bytes at 544 give the first tag's header as a block number, and blocks are 512 bytes:
  // a stored 4 would mean byte 2048.
  const size_t tagHeader = dbf::DecodeFixed32(bytes.data() + 544) * 512u;
  // These two checks prove that the computed offset really is the header of a numeric tag with
  // 12-byte keys. Without them a change of layout would let the test patch some unrelated byte.
  ASSERT_EQ(bytes[tagHeader + 9], 'N');
  ASSERT_EQ(bytes[tagHeader + 12], 12);
  bytes[tagHeader + 12] = 8;
  WriteAll(mdx, bytes);
  // walk reports this on standard error and check on standard output, so the full text is built
  // once and looked for in both.
  const std::string damage =
      "Tag T of table \"" + path + "\" is damaged (index file \"" + mdx +
      "\": key type N with key length 8 (its keys are packed numbers of 12 bytes)); reindexing "
      "rebuilds it.";
  RunResult w = RunTool(dir, {"walk", path, "T"});
  EXPECT_EQ(w.status, 1);
  EXPECT_TRUE(Contains(w.err, damage)) << w.err;
  EXPECT_EQ(RunTool(dir, {"info", path}).status, 0);
  RunResult d = RunTool(dir, {"dump", path});
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(Contains(d.out, "\"TAILLE\":7")) << d.out;
  RunResult c = RunTool(dir, {"check", path});
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(Contains(c.out, damage)) << c.out;
  ASSERT_EQ(RunTool(dir, {"reindex", path}).status, 0);
  // Each line is a record number and its key, in key order. Getting both keys back shows that the
  // tag is usable again, beyond the mere success of reindex.
  EXPECT_EQ(RunTool(dir, {"walk", path, "T"}).out, "1 5\n2 7\n");
  EXPECT_EQ(RunTool(dir, {"check", path}).out, "ok\n");
}

}  // namespace
