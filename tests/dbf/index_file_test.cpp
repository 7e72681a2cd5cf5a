// The index file: its header, tag descriptors and tag headers, tags, forms and damage.
#include "dbf/index/index_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dbf/base/assertion.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/index/index_cursor.h"
#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestField;
using testing::TestTable;

// Checks TIndexFile against the bytes it leaves on disk and against what a second instance reads
// back from them. The fixture gives each test an empty directory and one table; Create makes an
// index file there and Open reads it again. Several tests load the closed file with ReadFile,
// change chosen bytes, store it with WriteFile and reopen it to see what is accepted. Offsets
// count from the start of the file, and block numbers in the file count units of 512 bytes.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncation makes the file exactly these bytes, with no tail left from a longer one.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Each test works in its own directory, named after the process and the test, and emptied first in
// case an earlier run left files there.
class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvoren_index_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The mode and the table code page are set before OpenIndex, which does the creating. The caller
  // owns the index, and its destruction closes the file.
  std::unique_ptr<TIndexFile> Create(const std::string& name, AccessMode mode = amExclusiveCreate) {
    auto index = std::make_unique<TIndexFile>(&table_, (dir_ / name).string());
    index->SetMode(mode);
    index->SetTableCodePage(850);
    index->OpenIndex();
    return index;
  }
  std::unique_ptr<TIndexFile> Open(const std::string& name, AccessMode mode = amExclusiveOpen) {
    auto index = std::make_unique<TIndexFile>(&table_, (dir_ / name).string());
    index->SetMode(mode);
    index->SetTableCodePage(850);
    index->OpenIndex();
    return index;
  }

  fs::path dir_;
  // The fields cover the kinds of key: NOM and PRENOM are usable text, TAILLE is a number, VU has
  // a type no key can have, and LONGNOM at 120 is too long for one.
  TestTable table_{{{"NOM", 'C', 30},
                    {"PRENOM", 'C', 30},
                    {"TAILLE", 'N', 3},
                    {"VU", 'L', 1},
                    {"LONGNOM", 'C', 120}}};
};

TEST_F(IndexFileTest, NewProductionIndexIsByteForByteTheExpectedFile) {
  auto index = Create("talvoren.mdx");
  index->CreateTag("NOM", "NOM", IndexOptionBit(ixExpression));
  // The flush brings the file to its full length while it is still open: the root page starts at
  // 3072 and takes 1024 bytes.
  index->FlushIndex();
  EXPECT_EQ(fs::file_size(dir_ / "talvoren.mdx"), 4096u);
  index->CloseIndex();
  const auto f = ReadFile(dir_ / "talvoren.mdx");
  ASSERT_EQ(f.size(), 4096u);
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[4])), "talvoren");
  EXPECT_EQ(DecodeFixed16(&f[20]), 2);
  // A page is 2 units, and 2 x 512 gives the 1024 bytes of the next field.
  EXPECT_EQ(DecodeFixed16(&f[22]), 1024);
  EXPECT_EQ(f[24], 1);
  EXPECT_EQ(f[25], 48);
  EXPECT_EQ(f[26], 32);
  EXPECT_EQ(DecodeFixed16(&f[28]), 1);
  EXPECT_EQ(f[31], 0x0E);
  // The next free unit is the end of the file: 8 x 512 = 4096.
  EXPECT_EQ(DecodeFixed32(&f[32]), 8u);
  EXPECT_EQ(f[529], 1);
  // Descriptor 0.
  EXPECT_EQ(DecodeFixed32(&f[544]), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[548])), "NOM");
  EXPECT_EQ(f[559], 0x00);
  EXPECT_EQ(f[560], 0);
  EXPECT_EQ(f[561], 0);
  EXPECT_EQ(f[562], 0);
  EXPECT_EQ(f[563], 2);
  EXPECT_EQ(f[564], 'C');
  // Tag header.
  const uint8_t* t = &f[2048];
  // The root is at unit 6, which is byte 3072; this header itself is at unit 4, byte 2048, as
  // descriptor 0 says.
  EXPECT_EQ(DecodeFixed32(t + 0), 6u);
  EXPECT_EQ(DecodeFixed32(t + 4), 6u);  // 4 header units, raised once for the root
  EXPECT_EQ(t[8], 0x10);
  EXPECT_EQ(t[9], 'C');
  EXPECT_EQ(DecodeFixed16(t + 10), 0);
  EXPECT_EQ(DecodeFixed16(t + 12), 30);
  // 28 entries of 36 bytes take 1008 bytes of the page, and a 29th would pass 1024. An entry is
  // longer than its 30-byte key because it also holds a record number and is padded.
  EXPECT_EQ(DecodeFixed16(t + 14), 28);
  EXPECT_EQ(DecodeFixed16(t + 16), 0);
  EXPECT_EQ(DecodeFixed16(t + 18), 36);
  EXPECT_EQ(DecodeFixed16(t + 20), 2);
  EXPECT_EQ(t[22], 0);
  EXPECT_EQ(t[23], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 24)), "NOM");
  EXPECT_EQ(t[243], 0);
  EXPECT_EQ(t[244], 0);
  EXPECT_EQ(t[245], 0);
  EXPECT_EQ(t[246], 1);
  EXPECT_EQ(DecodeFixed32(t + 248), 0u);
  EXPECT_EQ(DecodeFixed32(t + 252), 0u);
  // Empty root.
  for (int i = 3072; i < 4096; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
  // Everything the tables do not name is zero.
  for (int i = 47; i < 512; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
  // Descriptor 0 ends at 544 + 32 = 576, so from there to the tag header the file is blank.
  for (int i = 576; i < 2048; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
}

TEST_F(IndexFileTest, TagWithoutExpressionOptionHasKeyFormat0x10) {
  auto index = Create("t.mdx");
  index->CreateTag("NOM", "NOM", 0);
  index->CloseIndex();
  // The same byte is 0x00 in the test above, where the tag has ixExpression.
  EXPECT_EQ(ReadFile(dir_ / "t.mdx")[559], 0x10);
}

TEST_F(IndexFileTest, TagsAreReadBackAndSelectedByNameWithoutRegardToCase) {
  {
    // The inner block destroys the index, so the file is closed before it is opened again.
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", IndexOptionBit(ixExpression));
    index->CreateTag("PRENOM", "Prenom", IndexOptionBit(ixExpression) | IndexOptionBit(ixUnique));
  }
  auto index = Open("t.mdx");
  // The old content shows that GetTagNames replaces the list instead of adding to it.
  std::vector<std::string> names{"stale"};
  index->GetTagNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"NOM", "PRENOM"}));
  // Opening a file of this form selects no tag; the caller has to choose one.
  EXPECT_EQ(index->SelectedSlot(), -1);
  index->SelectTagByName("nom");
  EXPECT_EQ(index->SelectedSlot(), 0);
  EXPECT_EQ(index->SelectedName(), "NOM");
  // An unknown name is not an error and leaves the selection where it was.
  index->SelectTagByName("AUCUN");
  EXPECT_EQ(index->SelectedSlot(), 0);
  index->SelectTagByName("prenom");
  EXPECT_EQ(index->SelectedSlot(), 1);
  EXPECT_EQ(index->UniqueMode(), 1);
  EXPECT_EQ(index->KeyLength(), 30);
  TDbfIndexDef def;
  // DescribeTag reads another tag without disturbing the selected one, which is still slot 1 at
  // the end.
  index->DescribeTag("NOM", def);
  EXPECT_EQ(def.IndexFile(), "NOM");
  EXPECT_EQ(def.SortField(), "NOM");
  EXPECT_EQ(def.Options(), IndexOptionBit(ixExpression));
  EXPECT_TRUE(def.FromIndexFile());
  EXPECT_EQ(index->SelectedSlot(), 1);
}

TEST_F(IndexFileTest, TheFortyEighthTagIsRefused) {
  auto index = Create("t.mdx");
  // 47 tags are the limit, although the header byte at 25 holds 48. The refused tag must leave the
  // count alone, in memory and in the file.
  for (int i = 0; i < 47; ++i) index->CreateTag("NOM", "T" + std::to_string(i), 0);
  try {
    index->CreateTag("NOM", "TROP", 0);
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Can not create index: too many indexes in file.");
  }
  EXPECT_EQ(index->TagCount(), 47);
  index->CloseIndex();
  auto again = Open("t.mdx");
  EXPECT_EQ(again->TagCount(), 47);
  EXPECT_EQ(ReadFile(dir_ / "t.mdx")[25], 48);
}

TEST_F(IndexFileTest, LongTagNamesAreCutAndUpperCased) {
  auto index = Create("t.mdx");
  // Twelve characters are given and ten are kept.
  index->CreateTag("NOM", "nomcomplet12", 0);
  std::vector<std::string> names;
  index->GetTagNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"NOMCOMPLET"}));
}

TEST_F(IndexFileTest, DeletingTheOnlyTagKeepsTheFileLength) {
  auto index = Create("t.mdx");
  index->CreateTag("NOM", "NOM", 0);
  index->FlushIndex();
  const auto before = fs::file_size(dir_ / "t.mdx");
  // The name matches without regard to case, and deleting a tag that does not exist does nothing.
  // The pages of a deleted tag stay in the file; only the count at byte 28 drops.
  index->DeleteTag("nom");
  index->DeleteTag("AUCUN");
  EXPECT_EQ(index->TagCount(), 0);
  index->CloseIndex();
  EXPECT_EQ(fs::file_size(dir_ / "t.mdx"), before);
  EXPECT_EQ(DecodeFixed16(&ReadFile(dir_ / "t.mdx")[28]), 0);
}

TEST_F(IndexFileTest, DeletingATagMovesTheOthersDown) {
  auto index = Create("t.mdx");
  index->CreateTag("NOM", "A", 0);
  index->CreateTag("PRENOM", "B", 0);
  index->CreateTag("TAILLE", "C", 0);
  // Deleting the middle tag closes the gap, so C moves from slot 2 to slot 1 and must keep its own
  // key type and length.
  index->DeleteTag("B");
  index->CloseIndex();
  auto again = Open("t.mdx");
  std::vector<std::string> names;
  again->GetTagNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  again->SelectTagByName("C");
  EXPECT_EQ(again->KeyType(), 'N');
  EXPECT_EQ(again->KeyLength(), 12);
}

TEST_F(IndexFileTest, SharedOrUnsupportedKeysAreRefused) {
  auto index = Create("t.mdx");
  try {
    index->CreateTag("VU", "VU", 0);
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Invalid index type: can only be string or float.");
  }
  // A refused tag leaves no half-made slot behind.
  EXPECT_EQ(index->TagCount(), 0);
  EXPECT_THROW(index->CreateTag("LONGNOM", "L", 0), EDbfError);
  EXPECT_EQ(index->TagCount(), 0);
  // The field is fine here; the shared table alone is the reason for the refusal.
  table_.shared = true;
  try {
    index->CreateTag("NOM", "NOM", 0);
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Exclusive access is required for this operation.");
  }
}

TEST_F(IndexFileTest, LevelSevenFilesUseLongDescriptorsWithinTheHeader) {
  // The table's format decides the form of a new file. It is set back before the reopening below
  // to show that an existing file keeps its own form.
  table_.format = tfDBase7;
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "un_nom_de_tag_tres_long_de_trente_deux", 0);
    int made = 1;
    try {
      // The loop ends only by the exception, and the throw skips the ++made, so made is then the
      // number of tags that exist: the long one and T1 to T30. 544 + 31 x 48 is 2032, and one more
      // descriptor would end at 2080, past the tag headers' start at 2048.
      for (;; ++made) index->CreateTag("NOM", "T" + std::to_string(made), 0);
    } catch (const EDbfError& e) {
      EXPECT_STREQ(e.what(), "Can not create index: too many indexes in file.");
    }
    EXPECT_EQ(made, 31);  // 31 descriptors of 48 bytes end before byte 2048
  }
  const auto f = ReadFile(dir_ / "t.mdx");
  EXPECT_EQ(f[0], 3);
  EXPECT_EQ(f[26], 48);
  table_.format = tfDBase4;
  auto index = Open("t.mdx");
  EXPECT_EQ(index->Form(), tfDBase7);
  std::vector<std::string> names;
  index->GetTagNames(names);
  ASSERT_EQ(names.size(), 31u);
  // Names are cut at 32 characters in this form, against 10 in the shorter one.
  EXPECT_EQ(names[0], "UN_NOM_DE_TAG_TRES_LONG_DE_TRENT");
  EXPECT_EQ(names[30], "T30");
}

TEST_F(IndexFileTest, TheExtensionChoosesTheForm) {
  for (const char* name : {"a.mdx", "b.MDX", "c.Mdx", "d.mDx"}) {
    SCOPED_TRACE(name);
    auto index = Create(name);
    EXPECT_TRUE(index->IsMultipleIndex());
  }
  // Only the last extension counts, so g.mdx.bak is a single index, as is a name with no
  // extension.
  for (const char* name : {"e.ndx", "f", "g.mdx.bak"}) {
    SCOPED_TRACE(name);
    auto index = Create(name);
    EXPECT_FALSE(index->IsMultipleIndex());
    // A single index has no tag names and leaves the caller's list untouched, unlike the other
    // form, which replaces it.
    std::vector<std::string> names{"kept"};
    index->GetTagNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept"}));
  }
}

TEST_F(IndexFileTest, SingleIndexFileHoldsOneTreeInItsHeader) {
  {
    auto index = Create("nom.ndx");
    index->CreateTag("TAILLE", "nom", 0);
    index->CloseIndex();
  }
  const auto f = ReadFile(dir_ / "nom.ndx");
  // One 512-byte header and one 512-byte root page: the root is unit 1, and the next free unit is
  // 2, the end of the file.
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(DecodeFixed32(&f[0]), 1u);  // root
  EXPECT_EQ(DecodeFixed32(&f[4]), 2u);  // next free unit
  EXPECT_EQ(f[9], 'N');
  EXPECT_EQ(DecodeFixed16(&f[10]), 0x5800);
  EXPECT_EQ(DecodeFixed16(&f[12]), 8);
  EXPECT_EQ(DecodeFixed16(&f[16]), 1);
  EXPECT_EQ(DecodeFixed16(&f[18]), 16);
  // The page's first 4 bytes hold its entry count, which leaves 508 for entries of 16: 31 of them.
  EXPECT_EQ(DecodeFixed16(&f[14]), (512 - 4) / 16);
  auto index = Open("nom.ndx");
  // The single tree is selected by the opening itself, without a SelectTag call.
  EXPECT_EQ(index->SelectedSlot(), 0);
  // A number key takes 8 bytes here but 12 in the form with several tags.
  EXPECT_EQ(index->KeyType(), 'N');
  EXPECT_EQ(index->Collation(), kBinaryCollation);
}

TEST_F(IndexFileTest, LanguageMismatchWithoutHandlerSkipsTheIndex) {
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", 0);
  }
  // Without a handler the mismatch does not fail the opening: the index is marked as skipped, and
  // no root is loaded for its tag.
  table_.languageDriverId = 0x01;  // another language than the file's 0x0E
  auto index = Open("t.mdx");
  EXPECT_TRUE(index->Skipped());
  EXPECT_EQ(index->Collation(), 0u);
  EXPECT_EQ(index->SlotRoot(0), nullptr);
}

TEST_F(IndexFileTest, LocaleHandlerMayChooseReadOnlyKeys) {
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", 0);
  }
  table_.languageDriverId = 0x01;
  auto index = std::make_unique<TIndexFile>(&table_, (dir_ / "t.mdx").string());
  index->SetMode(amExclusiveOpen);
  int seen = -1;
  // The handler must be in place before OpenIndex, which calls it. It answers by writing to
  // solution, and with lsReadOnlyKeys the index is used but its keys are not built from records.
  index->SetOnLocaleError([&](int& error, int& solution) {
    seen = error;
    solution = lsReadOnlyKeys;
  });
  index->OpenIndex();
  EXPECT_EQ(seen, lcLocaleMissing);
  EXPECT_FALSE(index->Skipped());
  EXPECT_TRUE(index->ReadOnlyKeys());
  index->SelectTagByName("NOM");
  EXPECT_FALSE(index->PrepareExpression());
}

TEST_F(IndexFileTest, ImpossibleKeyLayoutIsUsedWithKeyLength100) {
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", 0);
  }
  auto f = ReadFile(dir_ / "t.mdx");
  EncodeFixed16(&f[2048 + 12], 120);
  EncodeFixed16(&f[2048 + 14], 28);  // 28 x 36 fits; make the record length impossible
  // 28 entries of 124 bytes would need 3472 bytes, more than a page. The layout is then rebuilt
  // from a key length of 100: entries of 104, of which 9 take 936 bytes and a tenth would pass
  // 1024.
  EncodeFixed16(&f[2048 + 18], 124);
  WriteFile(dir_ / "t.mdx", f);
  auto index = Open("t.mdx");
  index->SelectTagByName("NOM");
  EXPECT_EQ(index->KeyLength(), 100);
  EXPECT_EQ(index->KeyRecordLength(), 104);
  EXPECT_EQ(index->KeysPerPage(), 9);
}

// One change to a good file: value is written at offset in width bytes, which must be 1, 2 or 4,
// as another width would change nothing.
struct DamageCase {
  const char* name;
  int offset;
  int width;
  uint32_t value;
};

TEST_F(IndexFileTest, DamagedFilesAreRefusedWithAClearError) {
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", 0);
  }
  const auto good = ReadFile(dir_ / "t.mdx");
  // The values lie just past or far past a limit of the good file, which has 8 units and room for
  // 28 entries in its root: 29 entries are one too many, and units 90 and 400 are beyond its end.
  const DamageCase cases[] = {
      {"tag count above 47", 28, 2, 60},
      {"descriptor beyond the file", 544, 4, 400},
      {"descriptor in the header", 544, 4, 1},
      {"key length 0", 2048 + 12, 2, 0},
      {"root block 0", 2048, 4, 0},
      {"root beyond the file", 2048, 4, 90},
      {"entry count above capacity", 3072, 4, 29},
      {"negative entry count", 3072, 4, 0xFFFFFFF0u},
      {"short descriptors", 26, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the good bytes, so damage never adds up from one case to the next.
    auto f = good;
    if (c.width == 1) f[c.offset] = static_cast<uint8_t>(c.value);
    if (c.width == 2) EncodeFixed16(&f[c.offset], static_cast<uint16_t>(c.value));
    if (c.width == 4) EncodeFixed32(&f[c.offset], c.value);
    WriteFile(dir_ / "t.mdx", f);
    // Damage of the file header is refused at open; a tree that cannot be entered leaves the
    // file open (a rebuild from the expression stays possible) and its tag refused when read.
    try {
      auto index = Open("t.mdx");
      // Selecting and moving are part of the check, since damage to a tree may show only when the
      // cursor enters it.
      index->SelectTagByName("NOM");
      TIndexCursor cursor(index.get());
      cursor.MoveBeforeFirst();
      FAIL() << "opened and read";
    } catch (const EDbfError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
  }
}

// The lock of unit 0 that a write needs cannot be had (here: a file opened read-only refuses
// an exclusive lock): the write stops with an error, nothing is written.
TEST_F(IndexFileTest, AWriteWithoutTheHeaderLockStops) {
  {
    auto index = Create("t.mdx");
    index->CreateTag("NOM", "NOM", 0);
  }
  const auto before = ReadFile(dir_ / "t.mdx");
  auto index = Open("t.mdx", amReadOnly);
  index->SelectTagByName("NOM");
  EXPECT_THROW(index->AllocatePage(), EDbfError);
  EXPECT_THROW(index->ClearTag(), EDbfError);
  // The index is destroyed before the comparison, so a page still waiting to be written would show
  // up in the file.
  index.reset();
  EXPECT_EQ(ReadFile(dir_ / "t.mdx"), before);
}

TEST(EngineAssertion, NamesTheUnitAndTheLine) {
  int line = 0;
  try {
    // This line must stay directly above the assertion, since + 1 is how the expected line number
    // is found.
    line = __LINE__ + 1;
    DBF_ASSERT(1 + 1 == 3);
    FAIL();
  } catch (const EAssertionFailed& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Echec de l'assert", 0), 0u) << text;
    EXPECT_NE(text.find("index_file_test.cpp"), std::string::npos) << text;
    EXPECT_NE(text.find("ligne " + std::to_string(line)), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace dbf
