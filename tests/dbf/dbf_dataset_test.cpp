// TDbfDataset on real table files: opening, fetching, bookmarks, editing, memos, sharing.
#include "dbf/dataset/dbf_dataset.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dbf/base/errors.h"
#include "dbf/recordset/data_source.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/table/dbf_file.h"
#include "support/exam_table.h"
#include "support/recording_link.h"

namespace dbf {
namespace {

using testing::CreateExamTable;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TRecordingLink;

// Fixture shared by the tests below, directly or through derived fixtures. C++ destroys members in
// reverse order of declaration, so ds goes before dir; keep dir first, or the dataset would
// outlive the directory object its table lives in.
class DbfDatasetTest : public ::testing::Test {
 protected:
  // The base name matters beyond the table itself: the memo tests look for talvoren.dbt and the
  // index tests for talvoren.mdx in the same directory.
  std::string Table() const { return dir.File("talvoren.dbf"); }
  // Writes a new table, then opens it, so rows get record numbers 1, 2, 3 in the order given.
  // Without an active index or filter the dataset then stands on the first row, which many tests
  // rely on when they edit or move straight away.
  void OpenWith(const std::vector<std::pair<std::string, std::string>>& rows) {
    CreateExamTable(Table(), rows);
    ds.SetTableName(Table());
    ds.Open();
  }
  std::string Nom() { return ds.FieldByName("NOM")->AsString(); }
  // Collects NOM in whatever order and with whatever filter is in force, so the same helper shows
  // the effect of deletions and refreshes. It leaves the dataset at Eof; a test that needs a
  // particular row afterwards has to move there itself.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(Nom());
    return names;
  }
  TempDir dir;
  TDbfDataset ds;
};

TEST_F(DbfDatasetTest, PropertiesStartWithTheirDefaults) {
  EXPECT_EQ(ds.TableLevel(), 4);
  EXPECT_FALSE(ds.Exclusive);
  EXPECT_FALSE(ds.ReadOnly);
  EXPECT_EQ(ds.OpenMode, omNormal);
  EXPECT_TRUE(ds.UseFloatFields);
  EXPECT_FALSE(ds.ShowDeleted());
  EXPECT_EQ(ds.Filter(), "");
  EXPECT_FALSE(ds.Filtered());
  EXPECT_EQ(ds.IndexName(), "");
  // Level 5 is not accepted: the setter leaves the earlier 4 in place and does not throw, while 25
  // is taken.
  ds.SetTableLevel(5);
  EXPECT_EQ(ds.TableLevel(), 4);
  ds.SetTableLevel(25);
  EXPECT_EQ(ds.TableLevel(), 25);
}

TEST_F(DbfDatasetTest, FilePathRules) {
  ds.SetFilePath("/data/tables");
  EXPECT_EQ(ds.FilePathFull(), "/data/tables/");
  ds.SetFilePath("");
  // On Linux this link leads to the running executable. A relative path is resolved against that
  // executable's directory, not the working directory, so "sub" becomes exeDir followed by "sub/".
  const std::string exeDir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ds.FilePathFull(), exeDir);
  ds.SetFilePath("sub");
  EXPECT_EQ(ds.FilePathFull(), exeDir + "sub/");
  // A table name that carries a directory is split: the directory replaces the FilePath set
  // before, "sub" here, and just the file name stays in TableName. FullTableName joins the two
  // again.
  ds.SetTableName("/srv/x/talvoren.dbf");
  EXPECT_EQ(ds.FilePath(), "/srv/x/");
  EXPECT_EQ(ds.TableName(), "talvoren.dbf");
  EXPECT_EQ(ds.FullTableName(), "/srv/x/talvoren.dbf");
}

TEST_F(DbfDatasetTest, AMissingTableIsReportedWithItsFullName) {
  ds.SetTableName(dir.File("absent.dbf"));
  try {
    ds.Open();
    // FAIL records the failure and returns from the test body. With its default settings
    // GoogleTest does not throw here, so the handler below cannot swallow it.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Open: file not found: \"" + dir.File("absent.dbf") + "\".");
  }
  EXPECT_FALSE(ds.Active());
}

TEST_F(DbfDatasetTest, AnEmptyTableOpensWithBothFlags) {
  OpenWith({});
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  ds.First();
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.FieldCount(), 13);
  // The lookup ignores case: the field is stored as NOM. The types checked below show that numeric
  // columns are not all alike, since TAILLE maps to a small integer and ACTUEL to a float.
  EXPECT_EQ(ds.FieldByName("nom")->DataType(), TFieldType::ftString);
  EXPECT_EQ(ds.FieldByName("NAISSANCE")->DataType(), TFieldType::ftDate);
  EXPECT_EQ(ds.FieldByName("TAILLE")->DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(ds.FieldByName("ACTUEL")->DataType(), TFieldType::ftFloat);
  EXPECT_EQ(ds.FieldByName("REMARQUES")->DataType(), TFieldType::ftMemo);
}

TEST_F(DbfDatasetTest, RowsComeInPhysicalOrderAndDeletedOnesAreSkippedButCounted) {
  OpenWith({{"MARTIN", "Luc"}, {"DURAND", "Paul"}, {"BERNARD", "Anne"}});
  EXPECT_EQ(Walk(), (std::vector<std::string>{"MARTIN", "DURAND", "BERNARD"}));
  ds.First();
  ds.Next();
  // Deletion marks record 2 and moves on to the next visible row, BERNARD. The record stays in the
  // file, which is why RecordCount still answers 3 and ShowDeleted can bring DURAND back in its
  // old place.
  ds.Delete();
  EXPECT_EQ(Nom(), "BERNARD");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"MARTIN", "BERNARD"}));
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.SetShowDeleted(true);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"MARTIN", "DURAND", "BERNARD"}));
}

TEST_F(DbfDatasetTest, BookmarksAreRecordNumbers) {
  OpenWith({{"A", ""}, {"B", ""}});
  TBookmark a = ds.GetBookmark();
  ds.Next();
  TBookmark b = ds.GetBookmark();
  // The current row is record 2 here, so bookmark a, record 1, compares as lower and gives -1, and
  // b gives 0. A default-constructed bookmark is legal input and compares as greater than a.
  EXPECT_EQ(ds.CompareBookmarks(a, ds.GetBookmark()), -1);
  EXPECT_EQ(ds.CompareBookmarks(b, ds.GetBookmark()), 0);
  EXPECT_EQ(ds.CompareBookmarks({}, a), 1);
  ds.GotoBookmark(a);
  EXPECT_EQ(Nom(), "A");
  EXPECT_EQ(ds.PhysicalRecNo(), 1);
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(DbfDatasetTest, InsertThenCancelLeavesTheFileUnchanged) {
  OpenWith({{"A", ""}, {"B", ""}});
  ds.Next();
  // The snapshot covers the whole file, header included, so the later comparison fails if Insert
  // reserves a record or changes a header byte before Post.
  const std::vector<uint8_t> before = ReadFileBytes(Table());
  ds.Insert();
  ds.FieldByName("NOM")->SetText("X");
  ds.Cancel();
  EXPECT_EQ(ReadFileBytes(Table()), before);
  EXPECT_EQ(Nom(), "B");
}

// The values are typed as a user would enter them: day/month/year, with a comma as decimal mark,
// and 29 February in a leap year as the edge case of the date check. Reading them back through
// DisplayText tests both directions of the conversion.
TEST_F(DbfDatasetTest, PostAppendsAndStoresTheFields) {
  OpenWith({{"A", ""}});
  ds.Insert();
  ds.FieldByName("NOM")->SetText("DURAND");
  ds.FieldByName("PRENOM")->SetText("Paul");
  ds.FieldByName("NAISSANCE")->SetText("29/02/2004");
  ds.FieldByName("TAILLE")->SetText("175");
  ds.FieldByName("ACTUEL")->SetText("72,46");
  ds.Post();
  // Posting does not leave the dataset on the new row: it shows A again, and Last is needed to
  // reach the appended record 2.
  EXPECT_EQ(Nom(), "A");
  ds.Last();
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(ds.FieldByName("NAISSANCE")->DisplayText(), "29/02/2004");
  EXPECT_EQ(ds.FieldByName("TAILLE")->DisplayText(), "175");
  EXPECT_EQ(ds.FieldByName("ACTUEL")->DisplayText(), "72,46");
  EXPECT_TRUE(ds.FieldByName("EXAMEN")->IsNull());
  ds.Close();
  // The table is opened again through the lower layer to look at what reached the disk. The record
  // count worked out by the file object and the one stored in the header have to agree on 2.
  TDbfFile file(Table());
  file.SetMode(amReadOnly);
  file.OpenTable();
  EXPECT_EQ(file.CountRecords(), 2);
  EXPECT_EQ(file.HeaderRecordCount(), 2u);
}

TEST_F(DbfDatasetTest, EditOnAnEmptyTableInserts) {
  OpenWith({});
  ds.Edit();
  // With no row to edit, Edit turns into an insert, so Post appends record 1 instead of failing.
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.FieldByName("NOM")->SetText("NEW");
  ds.Post();
  EXPECT_EQ(Nom(), "NEW");
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DbfDatasetTest, EditWritesInPlace) {
  OpenWith({{"A", ""}, {"B", ""}});
  ds.Edit();
  ds.FieldByName("NOM")->SetText("AA");
  ds.Post();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AA", "B"}));
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(DbfDatasetTest, DeleteOfTheLastAndOfTheOnlyRow) {
  OpenWith({{"A", ""}, {"B", ""}});
  ds.Last();
  // There is no row after the last one, so the dataset falls back to the one before it, A.
  // Deleting that leaves nothing to show, and a further Delete raises an error instead of being
  // ignored.
  ds.Delete();
  EXPECT_EQ(Nom(), "A");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

// The file is compared after Close because closing a writable table stamps the date of last update
// into the header. A read-only dataset must skip that too, besides refusing Edit.
TEST_F(DbfDatasetTest, ReadOnlyDatasetRefusesChangesAndLeavesTheHeader) {
  CreateExamTable(Table(), {{"A", ""}});
  const std::vector<uint8_t> before = ReadFileBytes(Table());
  ds.SetTableName(Table());
  ds.ReadOnly = true;
  ds.Open();
  try {
    ds.Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Impossible de modifier un ensemble de données en lecture seule");
  }
  ds.Close();
  EXPECT_EQ(ReadFileBytes(Table()), before);
}

TEST_F(DbfDatasetTest, TheFieldListOfAClosedTable) {
  CreateExamTable(Table(), {{"A", ""}});
  ds.SetTableName(Table());
  // Reads the definitions from the table's header without activating the dataset. Indexes start at
  // 0, so the memo field, last of the 13, is at 12.
  ds.InitFieldDefs();
  EXPECT_FALSE(ds.Active());
  ASSERT_EQ(ds.FieldDefs().size(), 13u);
  EXPECT_EQ(ds.FieldDefs()[0].name, "NOM");
  EXPECT_EQ(ds.FieldDefs()[0].size, 30);
  EXPECT_EQ(ds.FieldDefs()[12].data_type, TFieldType::ftMemo);
}

TEST_F(DbfDatasetTest, RepeatedFieldNamesGetASuffix) {
  testing::CreateTable(Table(), {"NOM:C:10", "X:C:5", "X2:C:5", "AGE:N:3:0"});
  // Rename the third descriptor to "X" so that the names repeat.
  {
    // A dBase header has 32 fixed bytes, then one 32-byte descriptor for each field, starting with
    // its zero-terminated name. Descriptor i is at 32 + i * 32: offset 97 cuts "X2" down to "X",
    // and offsets 128 to 130 turn "AGE" into "X". The fields are then named NOM, X, X, X.
    std::vector<uint8_t> bytes = ReadFileBytes(Table());
    bytes[32 + 2 * 32 + 1] = 0;
    bytes[32 + 1 * 32 + 0] = 'X';
    bytes[32 + 3 * 32 + 0] = 'X';
    bytes[32 + 3 * 32 + 1] = 0;
    bytes[32 + 3 * 32 + 2] = 0;
    FILE* f = std::fopen(Table().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ds.SetTableName(Table());
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 4);
  // The first X keeps its name; the repeats are numbered from 2, giving X2 and X3. Without this,
  // FieldByName could not reach the later columns.
  EXPECT_EQ(ds.Fields(1)->FieldName(), "X");
  EXPECT_EQ(ds.Fields(2)->FieldName(), "X2");
  EXPECT_EQ(ds.Fields(3)->FieldName(), "X3");
}

TEST_F(DbfDatasetTest, AccentedTextIsTranslatedFromTheTablesCodePage) {
  OpenWith({});
  ds.Insert();
  // A hexadecimal escape runs on through all the hexadecimal digits that follow it. L and S are
  // not such digits, so both escapes end after two. An accent followed by a letter from A to F
  // would need the literal split in two.
  ds.FieldByName("NOM")->SetText("H\xC9LO\xCFSE");  // HÉLOÏSE in the ANSI code page
  ds.Post();
  EXPECT_EQ(Nom(), "H\xC9LO\xCFSE");
  EXPECT_EQ(ds.TranslationMode(), TDbfTranslationMode::tmOem);
  // The file is inspected once the dataset is closed. Reading NOM back proves just the round trip;
  // a missing translation in both directions would pass that check, so the stored bytes are looked
  // at as well.
  ds.Close();
  // In the file the text is in code page 850: É is 0x90, Ï is 0xD8.
  const std::vector<uint8_t> bytes = ReadFileBytes(Table());
  const std::string image(bytes.begin(), bytes.end());
  EXPECT_NE(image.find("H\x90LO\xD8SE"), std::string::npos);
}

TEST_F(DbfDatasetTest, ACodePageThatIsNotInstalledMakesTheDatasetReadOnly) {
  testing::CreateTable(Table(), {"NOM:C:10"}, 0x68);  // code page 895, not installed
  ds.SetTableName(Table());
  int asked = 0;
  // This handler counts the call and leaves the action as it was passed in. Left alone, the
  // warning ends in no translation and a dataset that refuses changes, since text could not be
  // written back in the table's own code page.
  ds.OnLanguageWarning = [&asked](TDbfDataset&, TDbfLanguageAction&) { ++asked; };
  ds.Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ds.TranslationMode(), TDbfTranslationMode::tmNone);
  EXPECT_FALSE(ds.CanModify());
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  ds.Close();
  // The handler decides by assigning to the action, which it gets by reference. Forcing ANSI makes
  // the table writable again. Replacing the handler also drops the reference to the local counter,
  // which would dangle once the test returns while ds lives on.
  ds.OnLanguageWarning = [](TDbfDataset&, TDbfLanguageAction& action) { action = laForceANSI; };
  ds.Open();
  EXPECT_EQ(ds.TranslationMode(), TDbfTranslationMode::tmAnsi);
  EXPECT_TRUE(ds.CanModify());
}

TEST_F(DbfDatasetTest, ClosingStoresTheHeaderUnlessReadOnly) {
  CreateExamTable(Table(), {{"A", ""}});
  std::vector<uint8_t> bytes = ReadFileBytes(Table());
  bytes[1] = 80;  // an old date of last update
  FILE* f = std::fopen(Table().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ds.SetTableName(Table());
  // Nothing is edited between Open and Close, so the changed year byte comes from closing alone.
  // The last byte checked below is the end-of-file mark 0x1A of the dBase format.
  ds.Open();
  ds.Close();
  EXPECT_NE(ReadFileBytes(Table())[1], 80);
  EXPECT_EQ(ReadFileBytes(Table()).back(), 0x1A);
}

TEST_F(DbfDatasetTest, ClosingWhileEditingAbandonsTheRowAndItsLock) {
  OpenWith({{"A", ""}});
  const std::vector<uint8_t> before = ReadFileBytes(Table());
  ds.Edit();
  ds.FieldByName("NOM")->SetText("CHANGED");
  ds.Close();
  std::vector<uint8_t> after = ReadFileBytes(Table());
  // An ASSERT, since the lines below index into after and compare it byte by byte. An equal size
  // also shows that closing in the middle of an edit appended nothing.
  ASSERT_EQ(after.size(), before.size());
  after[1] = before[1];  // the date of last update is stamped at close
  after[2] = before[2];
  after[3] = before[3];
  EXPECT_EQ(after, before);
  ds.Open();
  EXPECT_EQ(Nom(), "A");
  ds.Edit();  // the lock was released
  ds.Cancel();
}

TEST_F(DbfDatasetTest, ADamagedTableLeavesTheDatasetInactive) {
  CreateExamTable(Table(), {{"A", ""}});
  std::vector<uint8_t> bytes = ReadFileBytes(Table());
  bytes[0] = 0x07;  // no known version
  FILE* f = std::fopen(Table().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ds.SetTableName(Table());
  try {
    ds.Open();
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Invalid DBF file.");
  }
  EXPECT_FALSE(ds.Active());
}

TEST_F(DbfDatasetTest, AHeaderWithoutSizesAbortsTheOpenSilently) {
  CreateExamTable(Table(), {{"A", ""}});
  std::vector<uint8_t> bytes = ReadFileBytes(Table());
  // Bytes 8 and 9 hold the header size as a 16-bit number. Unlike an unknown version byte, which
  // raises EDbfError, this damage makes Open return normally, so a caller has to test Active to
  // notice it.
  bytes[8] = bytes[9] = 0;  // header size 0
  FILE* f = std::fopen(Table().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ds.SetTableName(Table());
  ds.Open();
  EXPECT_FALSE(ds.Active());
}

TEST_F(DbfDatasetTest, AutoCreateMakesAMissingTableUnlessRefused) {
  ds.SetTableName(dir.File("neuf.dbf"));
  ds.OpenMode = omAutoCreate;
  TDbfFieldDef& nom = ds.CreateFieldDefs().AddFieldDef();
  nom.SetFieldName("NOM");
  nom.SetNativeFieldType('C');
  nom.SetSize(20);
  bool asked = false;
  // The handler can veto the creation through the reference argument. Open then returns without an
  // exception and without a file, leaving the dataset inactive. With no handler installed, as in
  // the second half of the test, the creation goes ahead.
  ds.BeforeAutoCreate = [&asked](TDbfDataset&, bool& allow) {
    asked = true;
    allow = false;
  };
  ds.Open();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(std::filesystem::exists(dir.File("neuf.dbf")));
  ds.BeforeAutoCreate = nullptr;
  ds.Open();
  ASSERT_TRUE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 1);
  ds.Insert();
  ds.FieldByName("NOM")->SetText("PREMIER");
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DbfDatasetTest, AnOnTranslateHandlerDoesTheConversion) {
  OpenWith({{"abc", ""}});
  // The contract a handler must keep: src ends with a zero, dest has room for size bytes, and the
  // result is the number of bytes written. For "abc" the loop writes three bytes and answers 3,
  // and the field text takes its length from that.
  ds.OnTranslate = [](TDbfDataset&, const char* src, char* dest, size_t size, bool) {
    size_t n = 0;
    for (; src[n] && n < size; ++n) dest[n] = static_cast<char>(std::toupper(src[n]));
    return static_cast<int>(n);
  };
  EXPECT_EQ(Nom(), "ABC");
}

// ---- Filter and locate ----

class DbfFilterTest : public DbfDatasetTest {
 protected:
  void SetUp() override {
    // For NOM = 'DURAND' AND PRENOM = 'Paul', records 1 and 5 match exactly. Record 2 differs just
    // in case, record 3 has a longer name, and records 4 and 6 have other names, so each wrong way
    // of comparing shows up as a different list.
    OpenWith({{"DURAND", "Paul"},
              {"DURAND", "paul"},
              {"DURANDE", "Paul"},
              {"MARTIN", "Paul"},
              {"DURAND", "Paul"},
              {"DUPONT", "Marie"}});
  }
  // Answers record numbers instead of names, because records 1, 2 and 5 share the same NOM and
  // could not be told apart by it. Like Walk, it leaves the dataset at Eof.
  std::vector<int> Rows() {
    std::vector<int> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(ds.PhysicalRecNo());
    return rows;
  }
};

TEST_F(DbfFilterTest, NameAndFirstNameWithExactCase) {
  ds.SetFilter("NOM = 'DURAND' AND PRENOM = 'Paul'");
  ds.SetFiltered(true);
  EXPECT_EQ(Rows(), (std::vector<int>{1, 5}));
  // RecordCount ignores the filter: it stays at 6 while two rows are shown. Last does respect it
  // and stops at record 5, not at the physical end.
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.Last();
  EXPECT_EQ(ds.PhysicalRecNo(), 5);
}

TEST_F(DbfFilterTest, CaseInsensitiveOption) {
  ds.FilterOptions = foCaseInsensitive;
  ds.SetFilter("NOM = 'DURAND' AND PRENOM = 'Paul'");
  ds.SetFiltered(true);
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 5}));
}

TEST_F(DbfFilterTest, SwitchingTheFilterOffKeepsTheCurrentRow) {
  ds.SetFilter("NOM = 'DURAND' AND PRENOM = 'Paul'");
  ds.SetFiltered(true);
  ds.Last();
  ds.SetFiltered(false);
  EXPECT_EQ(ds.PhysicalRecNo(), 5);
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DbfFilterTest, ACurrentRowThatFailsTheFilterGivesWayToTheNextPassingOne) {
  ds.Next();
  ds.Next();  // row 3, DURANDE
  ds.SetFilter("NOM = 'DURAND' AND PRENOM = 'Paul'");
  ds.SetFiltered(true);
  // The search for a passing row goes forward from record 3, so it lands on 5 and not on 1,
  // although 1 also passes.
  EXPECT_EQ(ds.PhysicalRecNo(), 5);
}

TEST_F(DbfFilterTest, ATextThatDoesNotCompileLetsNoRowPass) {
  // On an open dataset neither call throws for an unfinished expression. The filter stays on and
  // rejects all rows, so a typing error cannot pass for an unfiltered list.
  ds.SetFilter("NOM =");
  ds.SetFiltered(true);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.SetFilter("");
  EXPECT_EQ(Rows().size(), 6u);
}

TEST_F(DbfFilterTest, AnEmptyTextLetsEveryRowPass) {
  ds.SetFiltered(true);
  EXPECT_EQ(Rows().size(), 6u);
}

TEST_F(DbfDatasetTest, AFilterWhoseCompilationRaisesAtOpenIsDropped) {
  CreateExamTable(Table(), {{"A", ""}});
  ds.SetTableName(Table());
  ds.SetFilter("REMARQUES");  // a memo field alone cannot be evaluated
  ds.SetFiltered(true);
  // Two kinds of bad filter part ways at Open. An expression that raises while it is compiled is
  // given up and the row shows, while one that merely fails to compile, as in the next test, stays
  // in force and hides the rows. Neither stops the table from opening.
  ds.Open();
  EXPECT_EQ(ds.Filter(), "");
  EXPECT_EQ(Nom(), "A");
}

TEST_F(DbfDatasetTest, AFilterThatDoesNotCompileAtOpenLetsNoRowPass) {
  CreateExamTable(Table(), {{"A", ""}});
  ds.SetTableName(Table());
  ds.SetFilter("NOPE = 'A'");
  ds.SetFiltered(true);
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
}

struct DbfLocateCase {
  // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
  // letters, digits or underscores.
  const char* name;
  const char* value;
  TLocateOptions options;
  int recno;  // 0: not found, the current row stays
};

class DbfLocateTest : public DbfDatasetTest, public ::testing::WithParamInterface<DbfLocateCase> {};

TEST_P(DbfLocateTest, SequentialPath) {
  OpenWith({{"MARTIN", ""},
            {"DUPONT", ""},
            {"DURAND", ""},
            {"BERNARD", ""},
            {"Zo\xE9", ""},
            {"H\xC9L\xC8NE", ""},
            {"HELENE", ""}});
  // Record 7 is last, and three steps back lead to 4. Starting in the middle shows two things: a
  // search begins at the first row, since DUPONT at record 2 is found from here, and a failed
  // search returns to where it began.
  ds.Last();
  for (int i = 0; i < 3; ++i) ds.Prior();  // BERNARD, record 4
  TRecordingLink link;
  TDataSource source;
  source.SetDataSet(&ds);
  link.SetDataSource(&source);
  // Drops whatever was recorded while the link was being attached, so the events compared below
  // come from Locate alone. They are the same two whether or not a row is found.
  link.Clear();
  const bool found = ds.Locate("NOM", {std::string(GetParam().value)}, GetParam().options);
  EXPECT_EQ(found, GetParam().recno != 0);
  EXPECT_EQ(ds.PhysicalRecNo(), GetParam().recno ? GetParam().recno : 4);
  EXPECT_EQ(link.events, (std::vector<std::string>{"browse-mode", "changed"}));
}

// "DU" and "du" both stop at DUPONT, record 2, which comes before DURAND in physical order.
// Ignoring case does not ignore accents: "hélène" finds record 6 and passes over HELENE at 7, and
// "ZOE" does not find Zoé.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfLocateTest,
    ::testing::Values(DbfLocateCase{"Upper", "DU", loPartialKey | loCaseInsensitive, 2},
                      DbfLocateCase{"Lower", "du", loPartialKey | loCaseInsensitive, 2},
                      DbfLocateCase{"Exact", "DURAND", 0, 3},
                      DbfLocateCase{"EmptyPartial", "", loPartialKey, 1},
                      DbfLocateCase{"NoMatch", "ZZ", loPartialKey, 0},
                      // Without case by the locale's rule, accented letters included.
                      DbfLocateCase{"AccentedUpper", "ZO\xC9", loCaseInsensitive, 5},
                      DbfLocateCase{"AccentedLower", "h\xE9l\xE8ne", loCaseInsensitive, 6},
                      DbfLocateCase{"AccentedPartial", "h\xE9", loPartialKey | loCaseInsensitive,
                                    6},
                      DbfLocateCase{"AccentsStillCount", "ZOE", loCaseInsensitive, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Memo fields ----

class DbfMemoTest : public DbfDatasetTest {
 protected:
  std::string Memo() const { return dir.File("talvoren.dbt"); }
  size_t MemoSize() const { return std::filesystem::file_size(Memo()); }
  // Reads the raw block number of the memo field, index 12, through a second, independent opening
  // of the table, so it sees what has been written to the file and not what the dataset holds. A
  // field without a value gives -1, which keeps it apart from a stored 0.
  int32_t StoredBlock(int recno) {
    TDbfFile file(Table());
    file.SetMode(amReadOnly);
    file.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
    file.LoadRecord(recno, record.data());
    int32_t block = -1;
    if (!file.ReadFieldValue(12, dkInteger, record.data(), &block)) block = -1;
    file.CloseTable();
    return block;
  }
  // Works on the current row and goes through a full Edit and Post, so the memo text has been
  // handed to the file when it returns.
  void SetRemarks(const std::string& text) {
    ds.Edit();
    ds.FieldByName("REMARQUES")->SetText(text);
    ds.Post();
  }
  std::string Remarks() { return ds.FieldByName("REMARQUES")->AsString(); }
};

TEST_F(DbfMemoTest, RemarksRoundTripWithAccents) {
  OpenWith({{"A", ""}, {"B", ""}});
  SetRemarks("Tr\xE8s bien, \xE0 revoir");  // "Très bien, à revoir" in the ANSI code page
  ds.Next();
  EXPECT_EQ(Remarks(), "");
  ds.Prior();
  EXPECT_EQ(Remarks(), "Tr\xE8s bien, \xE0 revoir");
  // Closing and opening again makes the second check read the text from the file, where the first
  // could have been answered from memory.
  ds.Close();
  ds.Open();
  EXPECT_EQ(Remarks(), "Tr\xE8s bien, \xE0 revoir");
  // Stored in code page 850: è is 0x8A, à is 0x85.
  const std::vector<uint8_t> bytes = ReadFileBytes(Memo());
  const std::string image(bytes.begin(), bytes.end());
  EXPECT_NE(image.find("Tr\x8As bien, \x85 revoir"), std::string::npos);
}

TEST_F(DbfMemoTest, SavingTheSameRemarksTwiceGrowsTheFile) {
  OpenWith({{"A", ""}});
  const size_t empty = MemoSize();
  SetRemarks("premier examen");
  const size_t once = MemoSize();
  EXPECT_GT(once, empty);
  SetRemarks("premier examen");
  // The second save costs as much as the first: a memo is written to new blocks at the end and the
  // old ones are not reused, even for identical text. A change that reuses blocks would have to
  // change this test.
  EXPECT_EQ(MemoSize() - once, once - empty);
}

TEST_F(DbfMemoTest, ClearingTheRemarksStoresBlockZero) {
  OpenWith({{"A", ""}});
  SetRemarks("quelque chose");
  EXPECT_GT(StoredBlock(1), 0);
  SetRemarks("");
  EXPECT_EQ(StoredBlock(1), 0);
  EXPECT_EQ(Remarks(), "");
}

TEST_F(DbfMemoTest, CancelAfterTypingKeepsTheStoredText) {
  OpenWith({{"A", ""}});
  SetRemarks("texte enregistr\xE9");
  // Typed text is visible to the reader at once but must stay out of the memo file until Post. The
  // snapshot is taken before Edit, so blocks written early and then left behind by Cancel would be
  // caught.
  const std::vector<uint8_t> before = ReadFileBytes(Memo());
  ds.Edit();
  ds.FieldByName("REMARQUES")->SetText("autre chose");
  EXPECT_EQ(Remarks(), "autre chose");
  ds.Cancel();
  EXPECT_EQ(Remarks(), "texte enregistr\xE9");
  EXPECT_EQ(ReadFileBytes(Memo()), before);
}

TEST_F(DbfMemoTest, RemarksTypedIntoANewRowReachTheFile) {
  OpenWith({});
  ds.Insert();
  ds.FieldByName("NOM")->SetText("NOUVEAU");
  // The new row has no memo block yet, so the text has to be kept with the pending record. Reading
  // it back before the post must neither lose it nor stop it from being written afterwards.
  ds.FieldByName("REMARQUES")->SetText("remarques d'un nouvel examen");
  // A control showing the memo reads it back before the post.
  EXPECT_EQ(Remarks(), "remarques d'un nouvel examen");
  ds.Post();
  EXPECT_EQ(Remarks(), "remarques d'un nouvel examen");
  EXPECT_GT(StoredBlock(1), 0);
}

// ---- Index definitions and the active index ----

class DbfIndexTest : public DbfDatasetTest {
 protected:
  void OpenIndexed(const std::vector<std::pair<std::string, std::string>>& rows) {
    CreateExamTable(Table(), rows);
    ds.SetTableName(Table());
    // The definition and the active index are both set before Open, which then builds the index
    // file if there is none. Tests using this helper therefore start with the tag NOM in force, on
    // the first row in name order.
    ds.AddIndexDef("NOM", "NOM", ixExpression);
    ds.SetIndexName("NOM");
    ds.Open();
  }
  std::vector<int> Order() {
    std::vector<int> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(ds.PhysicalRecNo());
    return rows;
  }
  // Runs dbftool with the arguments; answers its exit status, the output in out_.
  int Tool(const std::string& args) {
    // The command goes through the shell, so the program path and the output path are put in
    // single quotes, and callers quote the table path themselves. Both output streams go to one
    // file, so out_ also holds error messages to show when a check fails. A second run overwrites
    // it.
    const std::string command =
        std::string("'") + DBFTOOL_PATH + "' " + args + " >'" + dir.File("out") + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("out"));
    out_.assign(bytes.begin(), bytes.end());
    // The result of system is a wait status, not an exit code. A tool ended by a signal gives -1
    // and cannot be mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out_;
};

TEST_F(DbfIndexTest, OpeningWithoutTheIndexFileCreatesTheTagWithOneKeyPerRecord) {
  CreateExamTable(Table(), {{"MARTIN", ""}, {"DURAND", ""}, {"BERNARD", ""}});
  {
    // The record is deleted before an index exists, so the later creation has to deal with a
    // record already marked. The inner scope ends this exclusive dataset before ds opens the same
    // table.
    TDbfDataset plain;
    plain.SetTableName(Table());
    plain.Exclusive = true;
    plain.Open();
    plain.Next();
    plain.Delete();  // a deleted record keeps its key
  }
  ASSERT_FALSE(std::filesystem::exists(dir.File("talvoren.mdx")));
  ds.SetTableName(Table());
  ds.AddIndexDef("NOM", "NOM", ixExpression);
  ds.SetIndexName("NOM");
  ds.Open();
  EXPECT_TRUE(std::filesystem::exists(dir.File("talvoren.mdx")));
  EXPECT_EQ(ds.IndexName(), "NOM");
  EXPECT_TRUE(ds.IndexActive());
  EXPECT_EQ(Order(), (std::vector<int>{3, 1}));
  ds.Close();
  EXPECT_EQ(Tool("walk '" + Table() + "' NOM"), 0) << out_;
  // Three lines for three keys, although Order showed just records 3 and 1: deleted rows are
  // skipped when reading, not left out of the tag.
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3) << out_;
  EXPECT_EQ(Tool("check '" + Table() + "'"), 0) << out_;
}

TEST_F(DbfIndexTest, RowsComeInNameOrderAndEqualNamesInInsertionOrder) {
  OpenIndexed({{"MARTIN", "1"}, {"DURAND", "2"}, {"BERNARD", "3"}, {"DURAND", "4"}});
  EXPECT_EQ(Order(), (std::vector<int>{3, 2, 4, 1}));
  ds.Last();
  EXPECT_EQ(Nom(), "MARTIN");
  ds.Prior();
  // Both DURAND rows have the same key. The later one, record 4, sorts second, so stepping back
  // from MARTIN reaches it first.
  EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "4");
}

TEST_F(DbfIndexTest, AnUnknownIndexNameGivesPhysicalOrder) {
  CreateExamTable(Table(), {{"B", ""}, {"A", ""}});
  ds.SetTableName(Table());
  ds.SetIndexName("NOPE");
  // An index name that matches no definition does not stop the table from opening; the name is
  // cleared and rows come by record number.
  ds.Open();
  EXPECT_EQ(ds.IndexName(), "");
  EXPECT_FALSE(ds.IndexActive());
  EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
}

TEST_F(DbfIndexTest, SwitchingTheIndexKeepsTheCurrentRow) {
  OpenIndexed({{"MARTIN", ""}, {"DURAND", ""}, {"BERNARD", ""}});
  ds.First();
  ds.Next();  // DURAND, record 2
  ds.SetIndexName("");
  EXPECT_EQ(ds.PhysicalRecNo(), 2);
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));
  ds.Last();
  // Blanks around the field name and its case are ignored, so " nom " selects the index NOM. The
  // current row, record 3, is kept although its place in the order changes from last to first.
  ds.SetIndexFieldNames(" nom ");
  EXPECT_EQ(ds.IndexName(), "NOM");
  EXPECT_EQ(ds.PhysicalRecNo(), 3);
  EXPECT_EQ(ds.IndexFieldNames(), "NOM");
  ds.SetIndexFieldNames("PRENOM");
  EXPECT_EQ(ds.IndexName(), "");
}

TEST_F(DbfIndexTest, TagsOfTheProductionIndexBecomeDefinitions) {
  OpenIndexed({{"A", ""}});
  ds.Close();
  TDbfDataset other;
  other.SetTableName(Table());
  // No definition is added by hand here: Open finds the index file beside the table and takes the
  // tag from it, marked as coming from the file.
  other.Open();
  ASSERT_EQ(other.IndexDefs().size(), 1u);
  EXPECT_EQ(other.IndexDefs()[0].IndexFile(), "NOM");
  EXPECT_EQ(other.IndexDefs()[0].SortField(), "NOM");
  EXPECT_TRUE(other.IndexDefs()[0].FromIndexFile());
  other.Close();
  other.Open();  // the definitions added from the file are not added twice
  EXPECT_EQ(other.IndexDefs().size(), 1u);
  other.SetIndexName("nom");
  EXPECT_TRUE(other.IndexActive());
}

struct IndexLocateCase {
  const char* name;
  const char* value;
  TLocateOptions options;
  const char* prenom;  // the row found, nullptr: not found
};

class DbfIndexLocateTest : public DbfIndexTest,
                           public ::testing::WithParamInterface<IndexLocateCase> {};

// The first row in name order (BERNARD, DUPONT, DURAND d1, DURAND d2, MARTIN) that matches:
// what the sequential path finds in the index's order.
TEST_P(DbfIndexLocateTest, FindsTheFirstMatchingRowInNameOrder) {
  // PRENOM identifies the row, since NOM cannot tell the two DURAND rows apart. In name order
  // DUPONT precedes DURAND, so "DU" must give dp even though d1 has the lower record number.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"MARTIN", "m"}, {"DURAND", "d1"}, {"DUPONT", "dp"}, {"BERNARD", "b"}, {"DURAND", "d2"}};
  OpenIndexed(rows);
  // Puts the dataset on MARTIN, the row marked m. A failed search has to leave it there, which the
  // else branch below checks.
  ds.Last();
  const bool found = ds.Locate("NOM", {std::string(GetParam().value)}, GetParam().options);
  const std::string indexed = found ? ds.FieldByName("PRENOM")->AsString() : "";
  EXPECT_EQ(found, GetParam().prenom != nullptr);
  if (GetParam().prenom) {
    EXPECT_EQ(indexed, GetParam().prenom);
  } else {
    EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "m");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DbfIndexLocateTest,
                         ::testing::Values(IndexLocateCase{"DuBothOptions", "DU",
                                                           loPartialKey | loCaseInsensitive, "dp"},
                                           IndexLocateCase{"LowerDuBothOptions", "du",
                                                           loPartialKey | loCaseInsensitive, "dp"},
                                           IndexLocateCase{"DuPartial", "DU", loPartialKey, "dp"},
                                           IndexLocateCase{"DurPartial", "DUR", loPartialKey, "d1"},
                                           IndexLocateCase{"Exact", "DURAND", 0, "d1"},
                                           IndexLocateCase{"ExactMissing", "DUR", 0, nullptr},
                                           IndexLocateCase{"EmptyPartial", "", loPartialKey, "b"},
                                           IndexLocateCase{"AfterEverything", "ZOLA", loPartialKey,
                                                           nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dataset whose locate always takes the sequential path: the reference the indexed path
// must agree with.
class TSequentialDataset : public TDbfDataset {
 public:
  // True when the current row's NOM matches the value as locate tests it.
  bool CurrentMatches(const std::string& value, TLocateOptions options) {
    return MatchesValue(FieldByName("NOM"), value, true, options);
  }

 protected:
  bool LocateRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                    TLocateOptions options) override {
    // The qualified call bypasses TDbfDataset's own override, where the index is used, and runs
    // the general row-by-row search. Rows still come in the order of the active index, so both
    // paths should stop at the same one.
    return TDataSet::LocateRecord(fields, values, options);
  }
};

struct IndexedLocateCase {
  const char* name;
  const char* value;  // in the program's code page (1252)
  TLocateOptions options;
  const char* prenom;  // the row found, nullptr: not found
};

class DbfIndexedLocateTest : public DbfIndexTest,
                             public ::testing::WithParamInterface<IndexedLocateCase> {};

// Names in the program's code page; the table stores them in code page 850 and the tag NOM
// orders them by the French collation: letters first, then accents, then case, lower case
// first (AAA AAA BERNARD Du-Pont dubois DUPONT Dupuis DURAND DURAND EMERY ÉMERY HELENE hélène
// HÉLÈNE MARTIN Zoé ZOÉ, the fillers among them). Fillers give the tree several levels.
TEST_P(DbfIndexedLocateTest, ReadsOnlyTheMatchesAndAnswersAsTheSequentialPath) {
  std::vector<std::pair<std::string, std::string>> rows = {
      {"AAA", "a1"},          {"AAA", "a2"},          {"MARTIN", "m"},  {"DURAND", "d1"},
      {"dubois", "db"},       {"Du-Pont", "dp"},      {"DUPONT", "DP"}, {"Dupuis", "du"},
      {"H\xC9L\xC8NE", "he"}, {"h\xE9l\xE8ne", "hl"}, {"HELENE", "hn"}, {"ZO\xC9", "z1"},
      {"Zo\xE9", "z2"},       {"\xC9MERY", "em"},     {"EMERY", "e"},   {"BERNARD", "b"},
      {"DURAND", "d2"}};
  // These bring the table to 317 rows. The names F000 to F299 sort between ÉMERY and HELENE, and
  // no search value below begins with F.
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    rows.emplace_back(name, "f");
  }
  OpenIndexed(rows);
  const IndexedLocateCase& c = GetParam();
  TSequentialDataset reference;
  reference.SetTableName(Table());
  reference.AddIndexDef("NOM", "NOM", ixExpression);
  reference.SetIndexName("NOM");
  reference.Open();
  // Counts how many rows match by testing them one at a time. This gives the limit for the indexed
  // search further down without relying on the index search itself.
  int matches = 0;
  for (reference.First(); !reference.Eof(); reference.Next())
    matches += reference.CurrentMatches(c.value, c.options) ? 1 : 0;
  const bool expected = reference.Locate("NOM", {std::string(c.value)}, c.options);

  ds.Last();
  const bool found = ds.Locate("NOM", {std::string(c.value)}, c.options);
  // The answer is checked twice: against the row written down in the case, and against the
  // sequential search. The first guards against both paths being wrong in the same way.
  EXPECT_EQ(found, c.prenom != nullptr);
  EXPECT_EQ(found, expected);
  if (found && expected) {
    EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), c.prenom);
    EXPECT_EQ(ds.PhysicalRecNo(), reference.PhysicalRecNo());
  }
  const TDbfDataset::TLocateCost& cost = ds.LastLocateCost();
  EXPECT_TRUE(cost.indexed);
  // One descent means the search went down the tree once and then read on along the keys. At least
  // two levels shows that the fillers did their work; in a single-level tree this would prove
  // little.
  EXPECT_EQ(cost.descents, 1);
  EXPECT_GE(cost.levels, 2);
  // Entries read: the levels of the descent, the matching keys and at most one more.
  EXPECT_LE(cost.levels + cost.entries, cost.levels + matches + 1) << matches;
}

// The cases turn on the order in the tag. Ignoring case, "DU" stops at Du-Pont, but "du" with case
// kept goes on to dubois, and "DUP" passes over the hyphen name to DUPONT. "ZOÉ" ignoring case
// gives Zoé, because lower case sorts first; with case kept it gives the row stored in capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfIndexedLocateTest,
    ::testing::Values(
        IndexedLocateCase{"FirstKeyOfTheTag", "AAA", 0, "a1"},
        IndexedLocateCase{"FirstKeyPartial", "A", loPartialKey, "a1"},
        IndexedLocateCase{"FirstKeyIgnoringCase", "aaa", loCaseInsensitive, "a1"},
        IndexedLocateCase{"DuBothOptions", "DU", loPartialKey | loCaseInsensitive, "dp"},
        IndexedLocateCase{"LowerDuBothOptions", "du", loPartialKey | loCaseInsensitive, "dp"},
        IndexedLocateCase{"MixedDuBothOptions", "Du", loPartialKey | loCaseInsensitive, "dp"},
        IndexedLocateCase{"DuPartialKeepsCase", "du", loPartialKey, "db"},
        IndexedLocateCase{"HyphenPartial", "du-", loPartialKey | loCaseInsensitive, "dp"},
        IndexedLocateCase{"AccentedPartial", "\xE9m", loPartialKey | loCaseInsensitive, "em"},
        IndexedLocateCase{"DupIgnoringCase", "DUP", loPartialKey | loCaseInsensitive, "DP"},
        IndexedLocateCase{"UpperFindsLowerAccents", "ZO\xC9", loCaseInsensitive, "z2"},
        IndexedLocateCase{"LowerFindsUpperAccents", "H\xC9L\xC8NE", loCaseInsensitive, "hl"},
        IndexedLocateCase{"AccentsStillCount", "helene", loCaseInsensitive, "hn"},
        IndexedLocateCase{"AccentedExact", "\xC9MERY", 0, "em"},
        IndexedLocateCase{"PlainExact", "EMERY", 0, "e"},
        IndexedLocateCase{"ExactKeepsCase", "ZO\xC9", 0, "z1"},
        IndexedLocateCase{"ExactMissing", "DUR", 0, nullptr},
        IndexedLocateCase{"CaseMissing", "durand", 0, nullptr},
        IndexedLocateCase{"EmptyPartial", "", loPartialKey, "a1"},
        IndexedLocateCase{"AfterEverything", "ZZ", loPartialKey | loCaseInsensitive, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbfIndexTest, IndexedLocatePassesOverDeletedAndFilteredRows) {
  OpenIndexed({{"DURAND", "1"}, {"DURAND", "2"}, {"DURAND", "3"}, {"MARTIN", "4"}});
  ds.First();
  ds.Delete();  // the first DURAND in name order
  // Row 1 passes this filter, so the deletion mark is the one reason to skip it; row 2 is skipped
  // by the filter alone. The search has to go through both to reach 3.
  ds.SetFilter("PRENOM = '1' OR PRENOM = '3' OR PRENOM = '4'");
  ds.SetFiltered(true);
  ASSERT_TRUE(ds.Locate("NOM", {std::string("durand")}, loCaseInsensitive));
  EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "3");
  EXPECT_TRUE(ds.LastLocateCost().indexed);
  // The limit is three DURAND keys, those of the deleted and the filtered row included, plus one
  // entry beyond them.
  EXPECT_LE(ds.LastLocateCost().entries, 3 + 1);
}

TEST_F(DbfIndexTest, EditsAppendsAndDeletionsKeepTheTagSound) {
  OpenIndexed({{"MARTIN", ""}, {"DURAND", ""}});
  ds.Insert();
  ds.FieldByName("NOM")->SetText("ALBERT");
  ds.Post();
  ds.Refresh();
  EXPECT_EQ(Order(), (std::vector<int>{3, 2, 1}));
  ds.First();
  ds.Edit();
  // Changing the key moves the row from first to last in the index, while its record number stays
  // 3 and the dataset stays on it. The old key has to leave the tag, or record 3 would show up
  // twice in the order checked below.
  ds.FieldByName("NOM")->SetText("ZOLA");
  ds.Post();
  EXPECT_EQ(ds.PhysicalRecNo(), 3);
  EXPECT_EQ(Order(), (std::vector<int>{2, 1, 3}));
  ds.First();
  ds.Delete();
  EXPECT_EQ(Order(), (std::vector<int>{1, 3}));
  ds.Close();
  // The orders above show what a reader sees; the tool, a separate program, then checks the
  // tables's index on disk after all three kinds of change.
  EXPECT_EQ(Tool("check '" + Table() + "'"), 0) << out_;
}

// ---- Two processes ----

struct Peer {
  // Stays -1 until StartPeer fills it in. Each peer needs one call of Finish, which closes both
  // streams and collects the process.
  pid_t pid = -1;
  FILE* out = nullptr;  // the peer's standard output
  FILE* in = nullptr;   // the peer's standard input
};

Peer StartPeer(const std::vector<std::string>& args) {
  // Named from the test's side: to carries its words to the peer, from brings the answers back. In
  // each pair index 0 is the reading end and 1 the writing end.
  int to[2], from[2];
  EXPECT_EQ(pipe(to), 0);
  EXPECT_EQ(pipe(from), 0);
  Peer peer;
  peer.pid = fork();
  if (peer.pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    // The child gives up the ends that belong to the test. If it kept to[1], its own standard
    // input would stay open for writing and could not reach end of file.
    close(to[1]);
    close(from[0]);
    std::vector<char*> argv;
    const std::string exe = std::string(TEST_HELPER_DIR) + "/dataset_peer";
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer after the last argument. The others point into exe and args,
    // which both live until the program is replaced.
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached just when execv fails. Using _exit ends the child at once, without running the test
    // program's exit handlers or flushing its copied output buffers, and keeps it from going on
    // with the tests as a second process. Finish then reports 127.
    _exit(127);
  }
  // Closing these ends matters for ReadLine: while the test held from[1] open, reading from a peer
  // that had ended would wait forever instead of reaching end of file.
  close(to[0]);
  close(from[1]);
  peer.out = fdopen(from[0], "r");
  peer.in = fdopen(to[1], "w");
  return peer;
}

// Blocks until the peer has written a line, which is how the tests wait for it to reach a known
// state. An ended peer gives an empty string, so the comparison with the expected word fails
// instead of hanging.
std::string ReadLine(FILE* f) {
  char line[256] = {};
  if (!std::fgets(line, sizeof line, f)) return {};
  std::string s(line);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

int Finish(Peer& peer) {
  // Writing to a pipe without a reader raises SIGPIPE, which would end the whole test program. The
  // setting stays in force for the rest of the run.
  signal(SIGPIPE, SIG_IGN);  // the peer may have ended without reading
  std::fputs("\n", peer.in);
  // The newline is buffered and normally goes out here. Closing has to come before waitpid: a peer
  // still waiting for input would otherwise keep both processes waiting for each other.
  std::fclose(peer.in);
  std::fclose(peer.out);
  int status = 0;
  waitpid(peer.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DbfDatasetTest, APostInAnotherProcessIsSeenAfterRefresh) {
  OpenWith({{"A", ""}});
  Peer peer = StartPeer({"append", Table(), "ZOLA"});
  EXPECT_EQ(ReadLine(peer.out), "appended");
  // Finish returns after the peer has exited, so its append is complete when Refresh reads the
  // table again.
  EXPECT_EQ(Finish(peer), 0);
  ds.Refresh();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "ZOLA"}));
}

// A row that another process deleted after it was shown is not edited: the edit would be
// written into a record that no longer shows, and be lost without a word.
TEST_F(DbfDatasetTest, AnEditOfARowAnotherProcessDeletedIsRefused) {
  OpenWith({{"A", ""}, {"B", ""}});
  Peer peer = StartPeer({"delete", Table(), "1"});
  ASSERT_EQ(ReadLine(peer.out), "deleted");
  EXPECT_EQ(Finish(peer), 0);
  // Taken after the peer has ended, so the snapshot already holds its deletion mark and the
  // comparison below shows just what the refused Edit did.
  const std::vector<uint8_t> before = ReadFileBytes(Table());
  // The dataset has not been refreshed and still stands on the deleted row, so Edit has to look at
  // the record in the file again to notice the deletion.
  ASSERT_EQ(ds.PhysicalRecNo(), 1);
  try {
    ds.Edit();
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Record deleted.");
  }
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ReadFileBytes(Table()), before);
  // The lock was given back: the next row can be edited, and so can this one once shown again.
  ds.Refresh();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"B"}));
  ds.First();
  ds.Edit();
  ds.FieldByName("NOM")->SetText("C");
  ds.Post();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"C"}));
}

TEST_F(DbfDatasetTest, AnEditIsRefusedWhileAnotherProcessHoldsTheRow) {
  OpenWith({{"A", ""}, {"B", ""}});
  Peer peer = StartPeer({"hold", Table(), "1"});
  // The peer reports before the edit is tried, so the row is already held at that point. It keeps
  // the lock until Finish sends it the newline.
  ASSERT_EQ(ReadLine(peer.out), "held");
  try {
    ds.Edit();
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Record locked.");
  }
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  // Locks are per record: while the peer holds record 1, record 2 can be edited.
  ds.Next();
  ds.Edit();  // another row is free
  ds.Cancel();
  // Once the peer has exited its lock is gone, so the same Edit that failed above now succeeds.
  // Calling Finish later would make the edit of the first row fail again.
  EXPECT_EQ(Finish(peer), 0);
  ds.First();
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  ds.Cancel();
}

}  // namespace
}  // namespace dbf
