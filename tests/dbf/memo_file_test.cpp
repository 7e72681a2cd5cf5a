// The memo file: byte layout of new files and memos, reading both forms, writing in place or
// at the end, the block-size repair and damaged files.
#include "dbf/memo/memo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "dbf/memo/dbase_memo_file.h"

namespace dbf {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// These tests pin down how a memo file is laid out on disk and how SaveMemo and LoadMemo choose
// and follow blocks. Some cases write a memo through the class and inspect the raw bytes; others
// build the bytes with Header and Append, write them out and let the class read them. OpenMemo
// sets the mode before it opens, as each test here does. A block size of 0 is passed for existing
// files, whose size then comes from the header or the table format.
std::unique_ptr<TMemoFile> OpenMemo(const std::string& path, AccessMode mode,
                                    TableFormat format = tfDBase4, int32_t blockSize = 0) {
  auto memo = std::make_unique<TDbaseMemoFile>(path, format, blockSize);
  memo->SetMode(mode);
  memo->OpenMemoFile();
  return memo;
}

// The letters repeat every 26 bytes, and 512 is not a multiple of 26, so a block that is skipped,
// repeated or read twice changes the text. None of the characters is 0x1A, so a dBase III memo
// made from it cannot end early.
std::string Text(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

// Builds the 512-byte header with the next free block in the first four bytes and the block size
// in two bytes at offset 20, both low byte first. Everything else stays zero, including byte 16,
// which a dBase III file sets to 3.
std::vector<uint8_t> Header(uint32_t nextFree, uint16_t blockSize) {
  std::vector<uint8_t> h(512, 0);
  EncodeFixed32(h.data(), nextFree);
  EncodeFixed16(h.data() + 20, blockSize);
  return h;
}

// Adds the bytes with no padding; callers fill up the block with resize. A literal that holds zero
// bytes must come as a std::string with an explicit length, or it would be cut at the first zero.
void Append(std::vector<uint8_t>& file, const std::string& bytes) {
  file.insert(file.end(), bytes.begin(), bytes.end());
}

// Compares the whole file, so a stray byte in the header or the padding fails as well as a wrong
// memo.
TEST(MemoFile, NewFileAndFirstMemoHaveTheLayoutOfTheFormat) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  {
    auto memo = OpenMemo(path, amExclusiveCreate, tfDBase4, 512);
    EXPECT_EQ(memo->BlockSize(), 512);
    int32_t block = 0;
    memo->SaveMemo(block, 0, "Bonjour");
    EXPECT_EQ(block, 1);
    memo->CloseMemoFile();
  }
  const std::vector<uint8_t> file = ReadAll(path);
  ASSERT_EQ(file.size(), 1024u);
  // The header takes block 0 and the memo block 1, so the next free block is 2.
  std::vector<uint8_t> expected = Header(2, 512);
  // The length after the FF FF 08 00 mark counts these eight bytes too: 8 + 7 for "Bonjour" gives
  // 15, or 0x0F.
  Append(expected, std::string("\xFF\xFF\x08\x00\x0F\x00\x00\x00", 8));
  Append(expected, "Bonjour");
  // The memo ends at byte 527, and blanks fill the remaining 497 bytes of its block.
  expected.resize(1024, 0x20);
  EXPECT_EQ(file, expected);
}

// With 256-byte blocks the 512-byte header covers blocks 0 and 1, so the first memo has to start
// at block 2, although block 1 would be right for 512-byte blocks.
TEST(MemoFile, SmallBlocksStartAfterTheHeader) {
  TempDir dir;
  auto memo = OpenMemo(dir.File("t.dbt"), amExclusiveCreate, tfDBase4, 256);
  int32_t block = 0;
  memo->SaveMemo(block, 0, "x");
  EXPECT_EQ(block, 2);
  EXPECT_EQ(memo->NextFreeBlock(), 3);
}

// length is the text alone; blocks is what the text and its eight-byte prefix take together.
struct SizeCase {
  const char* name;
  size_t length;
  int32_t blocks;
};

class MemoSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MemoSizeTest, TakesBlocksAndReadsBack) {
  TempDir dir;
  auto memo = OpenMemo(dir.File("t.dbt"), amExclusiveCreate, tfDBase4, 512);
  const std::string text = Text(GetParam().length);
  int32_t block = 0;
  memo->SaveMemo(block, 0, text);
  // The file is new and the memo is its last, so the distance from its first block to the next
  // free one is its size in blocks.
  EXPECT_EQ(memo->NextFreeBlock() - block, GetParam().blocks);
  std::string back;
  memo->LoadMemo(block, back);
  EXPECT_EQ(back, text);
}

// The prefix leaves 504 text bytes in the first block: 504 + 8 fills 512 exactly, 505 + 8 = 513
// needs a second block, and 1100 + 8 = 1108 needs a third.
INSTANTIATE_TEST_SUITE_P(DbaseIv, MemoSizeTest,
                         ::testing::Values(SizeCase{"OneByte", 1, 1}, SizeCase{"Fits504", 504, 1},
                                           SizeCase{"Needs505", 505, 2},
                                           SizeCase{"ThreeBlocks", 1100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoFile, EmptyMemoWritesNoBlockAndPointsToZero) {
  TempDir dir;
  auto memo = OpenMemo(dir.File("t.dbt"), amExclusiveCreate, tfDBase4, 512);
  // Starts at a nonzero value so that the zero checked below can only come from SaveMemo.
  int32_t block = 7;
  memo->SaveMemo(block, 0, "");
  EXPECT_EQ(block, 0);
  EXPECT_EQ(memo->NextFreeBlock(), 1);
  // A pointer is ten digits with leading zeros. Parsing also takes leading blanks, reads an
  // all-blank field as 0 (no memo), and gives 0 rather than 12 when other characters follow the
  // digits.
  EXPECT_EQ(FormatMemoPointer(block), "0000000000");
  EXPECT_EQ(FormatMemoPointer(5), "0000000005");
  EXPECT_EQ(ParseMemoPointer("0000000005"), 5);
  EXPECT_EQ(ParseMemoPointer("          "), 0);
  EXPECT_EQ(ParseMemoPointer("        12"), 12);
  EXPECT_EQ(ParseMemoPointer("12ab"), 0);
  // The old content shows that loading block 0 clears the string instead of leaving it alone.
  std::string back = "stale";
  memo->LoadMemo(0, back);
  EXPECT_EQ(back, "");
}

TEST(MemoFile, ShorterRewriteStaysInPlaceLongerGoesToTheEnd) {
  TempDir dir;
  auto memo = OpenMemo(dir.File("t.dbt"), amExclusiveCreate, tfDBase4, 512);
  int32_t block = 0;
  // 600 + 8 bytes take blocks 1 and 2, which leaves 3 as the next free block.
  memo->SaveMemo(block, 0, Text(600));
  ASSERT_EQ(block, 1);
  ASSERT_EQ(memo->NextFreeBlock(), 3);

  const std::string shorter = Text(500, 'A');
  // The second argument is the length of the memo being replaced, from which the blocks it owns
  // follow. 500 + 8 bytes need one block and the old memo had two, so block stays 1 and nothing is
  // added to the file.
  memo->SaveMemo(block, 600, shorter);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(memo->NextFreeBlock(), 3);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, shorter);

  const std::string longer = Text(1100, 'b');
  // The memo now counts as 500 bytes, one block, while 1100 + 8 bytes need three. It moves to
  // blocks 3 to 5, and SaveMemo changes block so that the caller can store the new pointer.
  memo->SaveMemo(block, 500, longer);
  EXPECT_EQ(block, 3);
  EXPECT_EQ(memo->NextFreeBlock(), 6);
  memo->LoadMemo(3, back);
  EXPECT_EQ(back, longer);
  memo->LoadMemo(1, back);  // the old memo's blocks are left as they were
  EXPECT_EQ(back, shorter);
}

// A rewrite counts the terminator bytes among the blocks it needs: 511 bytes and two 0x1A
// do not fit the one block a 400-byte memo had, and the memo after it stays whole.
TEST(MemoFile, DbaseIiiRewriteCountsItsTerminatorAmongTheBlocks) {
  TempDir dir;
  auto memo = OpenMemo(dir.File("t.dbt"), amExclusiveCreate, tfDBase3, 512);
  int32_t first = 0, second = 0;
  memo->SaveMemo(first, 0, Text(400));
  memo->SaveMemo(second, 0, Text(300, 'A'));
  // The two memos must be neighbours, or a rewrite that ran over its block would not reach the
  // second one.
  ASSERT_EQ(second, first + 1);
  const std::string longer = Text(511, 'b');
  // 511 + 2 = 513 bytes need two blocks, while the old 400 + 2 bytes had one, so the memo must
  // move behind the second.
  memo->SaveMemo(first, 400, longer);
  EXPECT_GT(first, second);
  std::string back;
  memo->LoadMemo(second, back);
  EXPECT_EQ(back, Text(300, 'A'));
  memo->LoadMemo(first, back);
  EXPECT_EQ(back, longer);
}

// blocks counts the text and the two 0x1A bytes that end a dBase III memo, which has no length
// prefix.
struct TerminatorCase {
  const char* name;
  size_t length;
  int32_t blocks;
};

class DbaseIiiMemoTest : public ::testing::TestWithParam<TerminatorCase> {};

TEST_P(DbaseIiiMemoTest, TerminatorMayStraddleBlocks) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  const std::string text = Text(GetParam().length);
  int32_t block = 0;
  {
    auto memo = OpenMemo(path, amExclusiveCreate, tfDBase3, 512);
    memo->SaveMemo(block, 0, text);
    EXPECT_EQ(memo->NextFreeBlock() - block, GetParam().blocks);
    std::string back;
    memo->LoadMemo(block, back);
    EXPECT_EQ(back, text);
  }
  const std::vector<uint8_t> file = ReadAll(path);
  // A dBase III memo has its text at the very start of the block, so the terminator lies at start
  // plus the text length, even when that is in the next block.
  const size_t start = static_cast<size_t>(block) * 512;
  EXPECT_EQ(file[start + text.size()], 0x1A);
  EXPECT_EQ(file[start + text.size() + 1], 0x1A);
  EXPECT_EQ(file.size() % 512, 0u);
  // With 510 bytes the terminator fills the block to its last byte; the other lengths leave room,
  // which is padded with blanks.
  EXPECT_EQ(file.back(), GetParam().length == 510 ? 0x1A : 0x20);
}

// 510 + 2 fills one block exactly. 511 + 2 puts the second 0x1A at the start of the next block,
// and 512 + 2 puts both there.
INSTANTIATE_TEST_SUITE_P(Lengths, DbaseIiiMemoTest,
                         ::testing::Values(TerminatorCase{"Short", 10, 1},
                                           TerminatorCase{"EndsTwoBeforeTheBoundary", 510, 1},
                                           TerminatorCase{"EndsOneBeforeTheBoundary", 511, 2},
                                           TerminatorCase{"EndsOnTheBoundary", 512, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoFile, DbaseIiiStraddlingTerminatorReadsBackWithoutEither) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  // The block size of 0 does no harm here, since a file opened as dBase III uses 512-byte blocks.
  std::vector<uint8_t> file = Header(3, 0);
  const std::string text = Text(511);
  Append(file, text);
  Append(file, "\x1A\x1A");
  // The 511 letters and two end bytes run one byte into block 2, so the file is filled to the end
  // of that block, 3 * 512 bytes.
  file.resize(1536, 0x20);
  WriteAll(path, file);
  auto memo = OpenMemo(path, amExclusiveOpen, tfDBase3);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, text);
}

struct EndCase {
  const char* name;
  std::string first_block;   // the start of block 1 (blanks follow)
  std::string second_block;  // the start of block 2, when the memo reaches it
  std::string text;
};

class DbaseIiiEndTest : public ::testing::TestWithParam<EndCase> {};

// A dBase III memo ends at its first 0x1A: dBase III itself ends a memo with a single 0x1A
// and leaves older bytes after it.
TEST_P(DbaseIiiEndTest, EndsAtTheFirstEndOfFileByte) {
  const EndCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(3, 0);
  Append(file, c.first_block);
  // Fills block 1 with blanks so that second_block begins exactly at the block boundary, byte
  // 1024.
  file.resize(1024, 0x20);
  Append(file, c.second_block);
  file.resize(1536, 0x20);
  WriteAll(path, file);
  auto memo = OpenMemo(path, amExclusiveOpen, tfDBase3);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, c.text);
}

// The literals are split after \x1A because a hex escape takes every hex digit that follows, so a
// "cd" right behind it would become part of the escape. The last two cases need the reader to go
// on into block 2: one finds the end byte in the last place of block 1, the other only after 514
// bytes of text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbaseIiiEndTest,
    ::testing::Values(EndCase{"SingleEndByteThenStaleBytes",
                              "ab\x1A"
                              "cd\x1A\x1A",
                              "", "ab"},
                      EndCase{"TwoEndBytes",
                              "abc\x1A\x1A"
                              "old",
                              "", "abc"},
                      EndCase{"EndByteAndZero", std::string("abc\x1A\0old", 7), "", "abc"},
                      EndCase{"StraddlingTerminator", std::string(511, 'x') + "\x1A",
                              "\x1A"
                              "old",
                              std::string(511, 'x')},
                      EndCase{"RunsIntoTheNextBlock", std::string(512, 'y'),
                              "zz\x1A"
                              "old",
                              std::string(512, 'y') + "zz"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormCase {
  const char* name;
  uint16_t block_size;  // at offset 20
  bool dbase_iv;        // the first used block holds a dBase IV memo
};

class MemoFormTest : public ::testing::TestWithParam<FormCase> {};

// A table opened as dBase III (no language driver) whose memo file holds dBase IV memos: the
// memo file keeps its own form, for reading and writing.
TEST_P(MemoFormTest, TheFileDecidesItsFormAtOpen) {
  const FormCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  // Rounds the 512-byte header up to whole blocks: 512 gives block 1, 256 gives block 2, and 1024
  // gives block 1, with the rest of block 0 unused.
  const size_t first = (512 + c.block_size - 1) / c.block_size;
  std::vector<uint8_t> file = Header(static_cast<uint32_t>(first + 1), c.block_size);
  // Only the 1024-byte case grows here, from 512 to 1024 bytes, so that the memo starts on its
  // block boundary.
  file.resize(first * c.block_size, 0);
  if (c.dbase_iv) {
    // 0x0D is 13, the eight prefix bytes and the five of "Hello".
    Append(file, std::string("\xFF\xFF\x08\x00\x0D\x00\x00\x00", 8) + "Hello");
  } else {
    Append(file, "Hello\x1A\x1A");
  }
  file.resize((first + 1) * c.block_size, 0x20);
  WriteAll(path, file);
  int32_t block = 0;
  {
    auto memo = OpenMemo(path, amExclusiveOpen, tfDBase3);
    // A file with dBase IV memos keeps the block size from its header although the table was
    // opened as dBase III; otherwise the size is 512.
    EXPECT_EQ(memo->BlockSize(), c.dbase_iv ? c.block_size : 512);
    std::string back;
    memo->LoadMemo(static_cast<int32_t>(first), back);
    EXPECT_EQ(back, "Hello");
    // Saved as a new memo, so the bytes at block show which form the file is written in.
    memo->SaveMemo(block, 0, "Bonjour");
    memo->LoadMemo(block, back);
    EXPECT_EQ(back, "Bonjour");
    memo->CloseMemoFile();
  }
  const std::vector<uint8_t> after = ReadAll(path);
  if (c.dbase_iv) {
    EXPECT_EQ(after[16], 0);  // never the dBase III version byte
  }
  const size_t at = static_cast<size_t>(block) * (c.dbase_iv ? c.block_size : 512);
  // The decode below reads from this place, so a shorter file must stop the test first.
  ASSERT_GE(after.size(), at + 8);
  // Read low byte first, the dBase IV mark FF FF 08 00 is 0x0008FFFF. The check works both ways:
  // the mark must be there for dBase IV files and absent for dBase III ones.
  EXPECT_EQ(DecodeFixed32(after.data() + at) == 0x0008FFFF, c.dbase_iv);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoFormTest,
                         ::testing::Values(FormCase{"DbaseIvMemos", 512, true},
                                           FormCase{"DbaseIvSmallBlocks", 256, true},
                                           FormCase{"DbaseIvLargeBlocks", 1024, true},
                                           FormCase{"DbaseIiiMemos", 512, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// repaired tells whether the open replaces the stated size by 512, both in memory and in the file.
struct RepairCase {
  const char* name;
  uint16_t blockSize;
  bool repaired;
};

class BlockSizeRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(BlockSizeRepairTest, SwitchesTo512AndRewritesTheHeader) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  WriteAll(path, Header(1, GetParam().blockSize));
  {
    auto memo = OpenMemo(path, amSharedOpen);
    EXPECT_EQ(memo->BlockSize(), GetParam().repaired ? 512 : GetParam().blockSize);
  }
  // Read after the memo object is gone, so this checks what the open left on disk. No memo was
  // saved, so the open alone must have rewritten the header.
  const std::vector<uint8_t> file = ReadAll(path);
  EXPECT_EQ(DecodeFixed16(file.data() + 20), GetParam().repaired ? 512 : GetParam().blockSize);
}

// 0, 100 and 513 are refused, while 256 and 1024 are kept as they are. The first-block cases
// further down also rely on 128 and 384 being kept.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizeRepairTest,
                         ::testing::Values(RepairCase{"Zero", 0, true},
                                           RepairCase{"Hundred", 100, true},
                                           RepairCase{"Odd", 513, true},
                                           RepairCase{"Keeps256", 256, false},
                                           RepairCase{"Keeps1024", 1024, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoFile, DbaseIiiTablesAlwaysUse512ByteBlocks) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  // The header states 64, but the table format decides: the size is 512 and byte 16 of the header
  // in memory holds 3.
  WriteAll(path, Header(1, 64));
  auto memo = OpenMemo(path, amExclusiveOpen, tfDBase3);
  EXPECT_EQ(memo->BlockSize(), 512);
  EXPECT_EQ(memo->Header()[16], 3);
}

// ---- Damaged files: each reads what is there and never beyond the file. ----

TEST(MemoFileDamage, PointerBeyondTheEndIsAnEmptyMemo) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  WriteAll(path, Header(1, 512));
  auto memo = OpenMemo(path, amExclusiveOpen);
  std::string back;
  // Block 40 would start at byte 20480 of a 512-byte file. The load gives an empty text and does
  // not throw.
  memo->LoadMemo(40, back);
  EXPECT_EQ(back, "");
}

TEST(MemoFileDamage, StatedLengthRunningPastTheFileGivesWhatWasRead) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(3, 512);
  Append(file, std::string("\xFF\xFF\x08\x00\x00\x10\x00\x00", 8));  // 4096 - 8 bytes stated
  Append(file, std::string(504, 'A'));
  Append(file, std::string(100, 'B'));  // the second block stops after 100 bytes
  WriteAll(path, file);
  auto memo = OpenMemo(path, amExclusiveOpen);
  std::string back;
  memo->LoadMemo(1, back);
  // 504 + 100 = 604 bytes are all the file holds of the 4088 stated, and the result is neither
  // padded nor refused.
  EXPECT_EQ(back, std::string(504, 'A') + std::string(100, 'B'));
}

TEST(MemoFileDamage, FirstBlockCutShortInventsNothing) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(2, 512);
  // 0x68 is 104, less the eight prefix bytes. Only 20 bytes of text follow, so the result must be
  // 20 long, not filled up to 96.
  Append(file, std::string("\xFF\xFF\x08\x00\x68\x00\x00\x00", 8));  // 96 bytes stated
  Append(file, std::string(20, 'C'));
  WriteAll(path, file);
  auto memo = OpenMemo(path, amExclusiveOpen);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, std::string(20, 'C'));
}

TEST(MemoFileDamage, DbaseIiiWithoutTerminatorReadsToTheEnd) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(2, 512);
  // No 0x1A occurs in these 700 bytes, which end 188 bytes into block 2, so only the end of the
  // file can stop the reading.
  Append(file, std::string(700, 'D'));
  WriteAll(path, file);
  auto memo = OpenMemo(path, amExclusiveOpen, tfDBase3);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, std::string(700, 'D'));
}

TEST(MemoFileDamage, NextFreeBlockBeyondTheEndIsUsedAsGiven) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  // The header names block 9 while the file ends after block 0. The memo goes to byte 4608 and the
  // blocks between stay unused.
  WriteAll(path, Header(9, 512));
  auto memo = OpenMemo(path, amSharedOpen);
  int32_t block = 0;
  memo->SaveMemo(block, 0, "late");
  EXPECT_EQ(block, 9);
  std::string back;
  memo->LoadMemo(9, back);
  EXPECT_EQ(back, "late");
}

TEST(MemoFileDamage, ZeroNextFreeBlockStartsAtOne) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  // Block 0 is the header itself, so a next free block of 0 must not be taken literally or the
  // memo would overwrite it.
  WriteAll(path, Header(0, 512));
  auto memo = OpenMemo(path, amSharedOpen);
  int32_t block = 0;
  memo->SaveMemo(block, 0, "x");
  EXPECT_EQ(block, 1);
  EXPECT_EQ(memo->NextFreeBlock(), 2);
  EXPECT_EQ(DecodeFixed32(ReadAll(path).data()), 2u);  // shared: written at once
}

// One damaged or unusual header and file length, with the block a new memo must get.
struct FirstBlockCase {
  const char* name;
  uint16_t block_size;
  uint32_t next_free;  // in the header
  size_t file_length;  // bytes, header included
  int32_t first;       // the new memo's first block
};

class MemoFirstBlockTest : public ::testing::TestWithParam<FirstBlockCase> {};

// A new memo starts at the greatest of the next free block, the first block after the 512-byte
// header and the first block after the end of the file; it reads back after the header has
// been written again.
TEST_P(MemoFirstBlockTest, NeverInsideTheHeaderNorInsideTheFile) {
  const FirstBlockCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(c.next_free, c.block_size);
  // Fills only the bytes behind the header, so any change to them shows in the comparison after
  // the save.
  file.resize(c.file_length, 'o');  // the bytes of older memos
  WriteAll(path, file);
  int32_t block = 0;
  {
    auto memo = OpenMemo(path, amSharedOpen);
    ASSERT_EQ(memo->BlockSize(), c.block_size);
    memo->SaveMemo(block, 0, "nouveau");
    EXPECT_EQ(block, c.first);
    EXPECT_EQ(memo->NextFreeBlock(), c.first + 1);
    memo->CloseMemoFile();
  }
  const std::vector<uint8_t> after = ReadAll(path);
  // Must hold before the comparison below, which reads as many bytes from after as file has.
  ASSERT_GE(after.size(), c.file_length);
  // Nothing the file held before was overwritten, header aside.
  EXPECT_TRUE(std::equal(file.begin() + 512, file.end(), after.begin() + 512));
  // A second open takes the block size and next free block from the file again, which shows that
  // the saved header still leads to the memo.
  auto memo = OpenMemo(path, amSharedOpen);
  std::string back;
  memo->LoadMemo(block, back);
  EXPECT_EQ(back, "nouveau");
}

// Each case lets a different bound win. With 384-byte blocks the header ends inside block 1,
// giving 2. With 2048 bytes the file ends at block 4, past the stated 2. With 1000 bytes and
// 256-byte blocks it ends inside block 3, giving 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoFirstBlockTest,
    ::testing::Values(FirstBlockCase{"SmallBlocksAfterTheHeader", 256, 1, 512, 2},
                      FirstBlockCase{"TinyBlocksAfterTheHeader", 128, 1, 512, 4},
                      FirstBlockCase{"BlocksOf384AfterTheHeader", 384, 1, 512, 2},
                      FirstBlockCase{"NextFreeAsGiven", 512, 1, 512, 1},
                      FirstBlockCase{"NextFreeBehindTheFile", 512, 2, 2048, 4},
                      FirstBlockCase{"FileEndingInsideABlock", 256, 3, 1000, 4},
                      FirstBlockCase{"NextFreeBeyondTheEnd", 512, 9, 512, 9},
                      FirstBlockCase{"ZeroNextFree", 512, 0, 512, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoFile, MissingFileIsNotCreated) {
  TempDir dir;
  // The exception passes through OpenMemo, whose unique_ptr frees the object, so no caller gets a
  // memo file that is not open.
  EXPECT_ANY_THROW(OpenMemo(dir.File("none.dbt"), amSharedOpen));
}

TEST(MemoFile, FoxProFormRoundTrips) {
  TempDir dir;
  const std::string path = dir.File("t.fpt");
  // Built by hand because OpenMemo makes only TDbaseMemoFile objects.
  auto memo = std::make_unique<TFoxProMemoFile>(path, tfFoxPro, 64);
  memo->SetMode(amExclusiveCreate);
  memo->OpenMemoFile();
  EXPECT_EQ(memo->BlockSize(), 64);
  int32_t block = 0;
  memo->SaveMemo(block, 0, Text(100));
  // 512 / 64 = 8 blocks belong to the header. The memo's 100 + 8 bytes take two more, hence the
  // next free block of 10 below.
  EXPECT_EQ(block, 8);
  std::string back;
  memo->LoadMemo(block, back);
  EXPECT_EQ(back, Text(100));
  memo->CloseMemoFile();
  const std::vector<uint8_t> file = ReadAll(path);
  // Numbers in this form are stored high byte first. Block 8 starts at byte 512 with the value 1,
  // then the length, which is the text alone and does not count the eight prefix bytes as dBase IV
  // does.
  EXPECT_EQ(DecodeBig32(file.data()), 10u);
  EXPECT_EQ(DecodeBig32(file.data() + 512), 1u);
  EXPECT_EQ(DecodeBig32(file.data() + 516), 100u);
}

TEST(MemoFile, ReadOnlyOpenRepairsTheBlockSizeInMemoryOnly) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> file = Header(2, 0);
  // The literal is split before "abc" because a, b and c are hex digits and would join the \x00
  // escape. 0x0B is 11, eight prefix bytes and three of text.
  Append(file, std::string("\xFF\xFF\x08\x00\x0B\x00\x00\x00"
                           "abc",
                           11));
  file.resize(1024, 0x20);
  WriteAll(path, file);
  auto memo = OpenMemo(path, amReadOnly);
  EXPECT_EQ(memo->BlockSize(), 512);
  std::string back;
  memo->LoadMemo(1, back);
  EXPECT_EQ(back, "abc");
  memo->CloseMemoFile();
  // The size was corrected to 512 for reading, yet every byte on disk, the zero at offset 20
  // included, stays as it was.
  EXPECT_EQ(ReadAll(path), file);
}

}  // namespace
}  // namespace dbf
