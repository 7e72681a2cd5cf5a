// The record-set framework over the in-memory back end: states, moves, edits, links.
#include "dbf/recordset/dataset.h"

#include <gtest/gtest.h>

#include "dbf/recordset/data_source.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/recordset/db_format.h"
#include "platform/locale_settings.h"
#include "platform/system_services.h"
#include "support/memory_dataset.h"
#include "support/recording_link.h"

namespace dbf {
namespace {

using testing::TEditControl;
using testing::TMemoryDataset;
using testing::TRecordingLink;

// Stores rows in an in-memory dataset, opens it, and checks the current row together with what the
// attached links hear about it. Changes travel from `ds` through `source` to `link`, which keeps
// them as strings in `events`; tests clear that list just before the step they measure. Edit
// controls work the other way: typed text waits in the control until a post collects it. StoreRow
// takes its values in the order of the fields defined here. The number and date tests at the end
// need no dataset, but some of them replace the locale or the clock for their duration.
std::vector<TFieldDef> Defs() {
  std::vector<TFieldDef> defs(4);
  defs[0].name = "NOM";
  defs[0].data_type = TFieldType::ftString;
  defs[0].size = 30;
  defs[1].name = "PRENOM";
  defs[1].data_type = TFieldType::ftString;
  defs[1].size = 30;
  defs[2].name = "ACTUEL";
  defs[2].data_type = TFieldType::ftFloat;
  defs[3].name = "REMARQUES";
  defs[3].data_type = TFieldType::ftMemo;
  return defs;
}

class DataSetTest : public ::testing::Test {
 protected:
  // The chain is joined while the dataset is still closed, so a test's own Open is the first one
  // the link can hear.
  void SetUp() override {
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
  }
  // Rows go straight to the store without a Post, so `ds.posts` counts just the posts a test
  // causes. The number is stored with a point whatever the locale shows.
  void Fill(const std::vector<std::string>& names) {
    for (const auto& n : names) ds.StoreRow({n, "Paul", "72.5", ""});
  }
  std::string Nom() { return ds.FieldByName("NOM")->AsString(); }
  // Moves the real cursor and leaves it at the end, so a test that goes on from a given row must
  // position again afterwards.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    // Eof rises when Next finds no further row, not on arriving at the last one; otherwise the
    // loop would miss the last name.
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(Nom());
    return names;
  }

  // Declared first so that it outlives the links and the data source that write into it.
  std::vector<std::string> log;
  // Members are destroyed in reverse order: the link goes before the source and the source before
  // the dataset, each ahead of the object it was attached to.
  TMemoryDataset ds{Defs()};
  TDataSource source;
  TRecordingLink link;
};

TEST_F(DataSetTest, EmptyDatasetHasBothFlags) {
  ds.Open();
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
  ds.First();
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  // With no current row a field still exists and reads as empty text and null; it does not throw.
  EXPECT_EQ(Nom(), "");
  EXPECT_TRUE(ds.FieldByName("NOM")->IsNull());
}

TEST_F(DataSetTest, OpenTwiceAndCloseTwiceDoNothing) {
  Fill({"A"});
  ds.Open();
  // Cleared after the first Open, so an empty list proves that the second one announced nothing.
  link.Clear();
  ds.Open();
  EXPECT_TRUE(link.events.empty());
  ds.Close();
  EXPECT_FALSE(ds.Active());
  link.Clear();
  ds.Close();
  EXPECT_TRUE(link.events.empty());
}

TEST_F(DataSetTest, OpenAndCloseAreAnnouncedAsStateAndRowChanges) {
  Fill({"A"});
  ds.Open();
  EXPECT_EQ(link.Count("state:browse"), 1);
  EXPECT_EQ(link.Count("active"), 1);
  EXPECT_GE(link.Count("changed"), 1);
  link.Clear();
  ds.Close();
  // The whole list is compared because the order matters: links learn the new state first, then
  // that the dataset is no longer active, then that the rows changed.
  EXPECT_EQ(link.events, (std::vector<std::string>{"state:inactive", "active", "changed"}));
}

TEST_F(DataSetTest, MovesWalkTheRowsAndSetTheFlags) {
  Fill({"A", "B", "C"});
  ds.Open();
  EXPECT_EQ(Nom(), "A");
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_EQ(Nom(), "B");
  EXPECT_FALSE(ds.Bof());
  // Last raises Eof at once, unlike a walk with Next, which has to run past the last row.
  ds.Last();
  EXPECT_EQ(Nom(), "C");
  EXPECT_TRUE(ds.Eof());
  ds.Next();
  EXPECT_EQ(Nom(), "C");
  ds.Prior();
  EXPECT_EQ(Nom(), "B");
  EXPECT_EQ(ds.RecNo(), 2);
  // From B the first Prior reaches A; the second finds nothing before it, which raises Bof and
  // keeps A current.
  ds.Prior();
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(Nom(), "A");
  ds.SetRecNo(3);
  EXPECT_EQ(Nom(), "C");
}

TEST_F(DataSetTest, DeletedRowsAreSkippedButCounted) {
  Fill({"A", "B", "C"});
  ds.Open();
  ds.Next();
  ds.Delete();
  // The row after the deleted one becomes current. RecordCount still gives 3 below, so it counts
  // stored rows and cannot serve as the number of rows a walk will visit.
  EXPECT_EQ(Nom(), "C");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.Last();
  ds.Prior();
  EXPECT_EQ(Nom(), "A");
}

TEST_F(DataSetTest, DeleteOfTheLastRowShowsThePreviousAndOfTheOnlyRowAnEmptyDataset) {
  Fill({"A", "B"});
  ds.Open();
  ds.Last();
  ds.Delete();
  // No row follows B, so the cursor falls back to A. Once A is deleted too the dataset counts as
  // empty, although deleted rows stay in the store.
  EXPECT_EQ(Nom(), "A");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  try {
    ds.Delete();
    // FAIL() records the failure and returns from the test body, so the checks after the try block
    // are skipped as well.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "Impossible d'effectuer cette opération sur un ensemble de données vide");
  }
}

TEST_F(DataSetTest, BookmarksCompareAsRowsAndMissingOnesLast) {
  Fill({"A", "B"});
  ds.Open();
  TBookmark a = ds.GetBookmark();
  // A second bookmark of the same row, taken separately: equality must come from the row, not from
  // the bookmark object.
  TBookmark a2 = ds.GetBookmark();
  ds.Next();
  TBookmark b = ds.GetBookmark();
  EXPECT_EQ(ds.CompareBookmarks(a, a2), 0);
  EXPECT_EQ(ds.CompareBookmarks(a, b), -1);
  EXPECT_EQ(ds.CompareBookmarks(b, a), 1);
  // An empty bookmark sorts after a real one from either side, and two empty ones are equal, which
  // keeps the ordering consistent.
  EXPECT_EQ(ds.CompareBookmarks({}, a), 1);
  EXPECT_EQ(ds.CompareBookmarks(a, {}), -1);
  EXPECT_EQ(ds.CompareBookmarks({}, {}), 0);
  ds.GotoBookmark(a);
  EXPECT_EQ(Nom(), "A");
  ds.FreeBookmark(a);
  EXPECT_TRUE(a.empty());
}

// The insert starts on B and shows a blank row; Cancel goes back to B, and the typed X never
// reaches the store, whose count stays at 3.
TEST_F(DataSetTest, InsertThenCancelLeavesTheStorageAndShowsThePreviousRow) {
  Fill({"A", "B", "C"});
  ds.Open();
  ds.Next();
  ds.Insert();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Nom(), "");
  ds.FieldByName("NOM")->SetText("X");
  ds.Cancel();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.StoredCount(), 3);
  EXPECT_EQ(Nom(), "B");
}

TEST_F(DataSetTest, PostOfAnInsertedRowAppendsItAndKeepsTheCursorRow) {
  Fill({"A", "B"});
  ds.Open();
  ds.Insert();
  ds.FieldByName("NOM")->SetText("Z");
  ds.Post();
  EXPECT_EQ(ds.StoredCount(), 3);
  // The new row goes to the end of the store while the cursor returns to A, where the insert
  // began. Code that needs the new row after Post has to look for it.
  EXPECT_EQ(Nom(), "A");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "B", "Z"}));
}

TEST_F(DataSetTest, EditOnAnEmptyDatasetInserts) {
  ds.Open();
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.FieldByName("NOM")->SetText("NEW");
  ds.Post();
  EXPECT_EQ(ds.StoredCount(), 1);
  // There was no earlier row to return to, so the new one becomes current.
  EXPECT_EQ(Nom(), "NEW");
}

TEST_F(DataSetTest, PostStoresTheRowEvenWhenNothingChanged) {
  Fill({"A"});
  ds.Open();
  ds.Edit();
  ds.Post();
  // An explicit Post stores even an untouched row. Leaving the row by a move differs:
  // LeaveEditTest expects an untouched edit to be cancelled with no post.
  EXPECT_EQ(ds.posts, 1);
}

TEST_F(DataSetTest, PostOutsideEditModeIsRefused) {
  Fill({"A"});
  ds.Open();
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "L'ensemble de données n'est pas en mode Edition ou Insertion");
  }
}

TEST_F(DataSetTest, ReadOnlyDatasetRefusesEveryChange) {
  Fill({"A"});
  ds.ReadOnly = true;
  ds.Open();
  const std::string refusal = "Impossible de modifier un ensemble de données en lecture seule";
  // The three operations share one signature, so a single loop over member pointers can demand the
  // same refusal from each.
  for (auto op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Delete}) {
    try {
      (ds.*op)();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.what(), refusal);
    }
    // The refusal must come before the state changes, or the dataset would be stuck in edit or
    // insert state after the exception.
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  }
  EXPECT_FALSE(ds.CanModify());
}

TEST_F(DataSetTest, FieldWriteInBrowseStateIsRefused) {
  Fill({"A"});
  ds.Open();
  EXPECT_THROW(ds.FieldByName("NOM")->SetText("B"), EDatabaseError);
}

TEST_F(DataSetTest, UnknownFieldNameIsReported) {
  ds.Open();
  try {
    ds.FieldByName("AGE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Champ 'AGE' non trouvé");
  }
  // Field names are matched without regard to case, and both lookups give the same field object.
  EXPECT_EQ(ds.FindField("nom"), ds.FieldByName("NOM"));
}

// `posts` is the number of posts the move must cause, and `stored` is what the first row, and the
// control showing it, must read afterwards.
struct LeaveCase {
  const char* name;
  bool modify;
  int posts;
  const char* stored;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from DataSetTest.
class LeaveEditTest : public DataSetTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveEditTest, AMoveLeavesEditModeByPostOrCancel) {
  Fill({"A", "B"});
  ds.Open();
  TEditControl edit(&source, "NOM");
  ds.Edit();
  if (GetParam().modify) edit.Type("AA");
  // Leaving the row settles the edit. With AA typed, the move posts once and row 1 reads AA; with
  // nothing typed, it cancels, the count stays 0 and row 1 still reads A.
  ds.Next();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.posts, GetParam().posts);
  ds.First();
  EXPECT_EQ(Nom(), GetParam().stored);
  EXPECT_EQ(edit.Shown(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeaveEditTest,
                         ::testing::Values(LeaveCase{"Modified", true, 1, "AA"},
                                           LeaveCase{"Untouched", false, 0, "A"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetTest, PostAsksEveryLinkForItsPendingEditBeforeStoring) {
  Fill({"A"});
  ds.Open();
  TEditControl nom(&source, "NOM");
  TEditControl prenom(&source, "PRENOM");
  // Typing starts edit mode by itself, with no call to Edit; the second control then joins the
  // edit already under way.
  nom.Type("DURAND");
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  prenom.Type("Jean");
  // Nothing has reached the row yet.
  EXPECT_EQ(Nom(), "A");
  link.Clear();
  ds.Post();
  EXPECT_EQ(nom.updates, 1);
  EXPECT_EQ(prenom.updates, 1);
  EXPECT_EQ(Nom(), "DURAND");
  EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "Jean");
  // The recording link saw: the request for pending edits, the two field writes, the state
  // change and the re-read rows.
  EXPECT_EQ(link.events, (std::vector<std::string>{"update", "field:NOM", "field:PRENOM",
                                                   "state:browse", "editing", "changed"}));
}

TEST_F(DataSetTest, OnDataChangeRunsAfterTheLinksWithTheChangedField) {
  Fill({"A"});
  // Both links and the handler write into one log, since separate lists could not show the order
  // between them.
  link.shared = &log;
  TRecordingLink second;
  second.name = "second";
  second.shared = &log;
  second.SetDataSource(&source);
  source.OnDataChange = [this](TDataSource&, TField* field) {
    // A null field means that the row as a whole changed; a field is passed when just that one was
    // written.
    log.push_back("OnDataChange:" + (field ? field->FieldName() : std::string("none")));
  };
  ds.Open();
  log.clear();
  ds.Edit();
  ds.FieldByName("NOM")->SetText("B");
  // Each link gets its state and editing events together before the next link is told. The handler
  // stays silent for those and runs only for data: once for the re-read row, once for NOM.
  EXPECT_EQ(log,
            (std::vector<std::string>{"link:browse-mode", "second:browse-mode", "link:state:edit",
                                      "link:editing", "second:state:edit", "second:editing",
                                      "link:record", "second:record", "OnDataChange:none",
                                      "link:field:NOM", "second:field:NOM", "OnDataChange:NOM"}));
  // `log` and `second` end with this test body; the fixture's link and source outlive them.
  link.shared = nullptr;
  source.OnDataChange = nullptr;
  second.SetDataSource(nullptr);
}

TEST_F(DataSetTest, ControlsOffNestAndTheFinalSwitchOnSendsOneRowChange) {
  Fill({"A", "B", "C"});
  ds.Open();
  int changes = 0;
  source.OnDataChange = [&changes](TDataSource&, TField*) { ++changes; };
  link.Clear();
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Next();
  // The switch is a counter: after two calls to turn it off, the first call to turn it on still
  // leaves the links silent. The second sends one change for both moves, without replaying them.
  ds.EnableControls();
  EXPECT_TRUE(link.events.empty());
  EXPECT_EQ(changes, 0);
  ds.EnableControls();
  EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(DataSetTest, AnEditStartReReadsTheRowAndTellsTheLinks) {
  Fill({"A"});
  ds.Open();
  link.Clear();
  ds.Edit();
  EXPECT_EQ(link.Count("record"), 1);
  EXPECT_EQ(link.Count("state:edit"), 1);
}

TEST_F(DataSetTest, SeveralRowWindowStaysConsistentForAGridLink) {
  Fill({"A", "B", "C", "D", "E"});
  TRecordingLink grid;
  // Sets how many rows this link sees at once; the dataset must then keep a window of three rows
  // around the current one.
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  ds.Open();
  auto rows = [&]() {
    std::vector<std::string> shown;
    // Choosing another active record makes the fields read that row of the window without moving
    // the dataset. The old index is put back so that the next step starts from the true current
    // row.
    const int old = grid.ActiveRecord();
    for (int i = 0; i < grid.RecordCount(); ++i) {
      grid.SetActiveRecord(i);
      shown.push_back(Nom());
    }
    grid.SetActiveRecord(old);
    return shown;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(grid.ActiveRecord(), 0);
  // The window scrolls no further than needed: going from A to D shifts it by one row, to B, C, D,
  // with the current row last at index 2.
  ds.MoveBy(3);
  EXPECT_EQ(Nom(), "D");
  EXPECT_EQ(rows(), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(grid.ActiveRecord(), 2);
  ds.Last();
  EXPECT_EQ(rows(), (std::vector<std::string>{"C", "D", "E"}));
  ds.MoveBy(-4);
  EXPECT_EQ(Nom(), "A");
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B", "C"}));
  // A single-row control on the same source sees the same current row.
  TEditControl nom(&source, "NOM");
  EXPECT_EQ(nom.Shown(), "A");
  ds.Next();
  EXPECT_EQ(nom.Shown(), "B");
}

TEST_F(DataSetTest, FilterSkipsRowsInBothDirections) {
  Fill({"A", "B", "C", "D"});
  // While the filter runs, the fields of `d` read the candidate row, not the one last shown.
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("NOM")->AsString() != "B" && d.FieldByName("NOM")->AsString() != "C";
  };
  ds.Filtered = true;
  ds.Open();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "D"}));
  ds.Last();
  ds.Prior();
  EXPECT_EQ(Nom(), "A");
  // The filter hides rows from moves but not from the count, as with deleted rows.
  EXPECT_EQ(ds.RecordCount(), 4);
}

struct LocateCase {
  const char* name;
  const char* value;
  TLocateOptions options;
  const char* expect;  // nullptr: not found, current row kept
};

class LocateTest : public DataSetTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(LocateTest, FindsTheFirstMatchingRow) {
  Fill({"MARTIN", "DUPONT", "DURAND", "BERNARD"});
  ds.Open();
  // Starting on the last row shows that the search begins at the first row, not at the current
  // one. A miss must also bring the cursor back here, to BERNARD.
  ds.Last();
  link.Clear();
  // The first match in stored order wins: DU with the partial option stops at DUPONT and never
  // reaches DURAND, while without that option it matches nothing.
  const bool found = ds.Locate("NOM", {std::string(GetParam().value)}, GetParam().options);
  EXPECT_EQ(found, GetParam().expect != nullptr);
  EXPECT_EQ(Nom(), GetParam().expect ? GetParam().expect : "BERNARD");
  // The request to leave edit mode, then the controls are off during the search: one row
  // change at the end, nothing else.
  EXPECT_EQ(link.events, (std::vector<std::string>{"browse-mode", "changed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocateTest,
    ::testing::Values(
        LocateCase{"Exact", "DURAND", 0, "DURAND"},
        LocateCase{"PartialBothOptions", "DU", loPartialKey | loCaseInsensitive, "DUPONT"},
        LocateCase{"PartialLowerCase", "du", loPartialKey | loCaseInsensitive, "DUPONT"},
        LocateCase{"LowerCaseWithoutOption", "du", loPartialKey, nullptr},
        LocateCase{"PartialWithoutOption", "DU", 0, nullptr},
        LocateCase{"EmptyPartialFindsFirst", "", loPartialKey, "MARTIN"},
        LocateCase{"NoMatch", "ZZZ", loPartialKey, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetTest, ATextSetByTheProgramWhileBrowsingLeavesTheStateAndThePostFails) {
  Fill({"A"});
  ds.Open();
  TEditControl nom(&source, "NOM");
  // Marks the link as modified but, unlike Type, does not start edit mode.
  nom.SetByProgram("B");
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(nom.link.IsModified());
  try {
    ds.Post();
    FAIL() << "post outside edit and insert state";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), msg::kNotEditing);
  }
  // Post checks the state before it asks the links for their edits, so the control was never
  // called and nothing was stored.
  EXPECT_EQ(nom.updates, 0);
  EXPECT_EQ(ds.posts, 0);
  EXPECT_EQ(Nom(), "A");
}

TEST_F(DataSetTest, ATextSetByTheProgramWhileInsertingReachesTheRowAtThePost) {
  Fill({"A"});
  ds.Open();
  TEditControl nom(&source, "NOM");
  ds.Insert();
  nom.SetByProgram("B");
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.Post();
  // The same program-set text is collected here because the dataset was already in insert state
  // when Post ran.
  EXPECT_EQ(nom.updates, 1);
  EXPECT_EQ(ds.posts, 1);
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(DataSetTest, EditStateReadsTheRowAgainAndDropsATextSetWhileBrowsing) {
  Fill({"A"});
  ds.Open();
  TEditControl nom(&source, "NOM");
  nom.SetByProgram("B");
  // Starting the edit reloads the row into the links, which overwrites B and clears the modified
  // mark. A program must therefore enter edit mode first and set the text afterwards.
  ds.Edit();
  EXPECT_FALSE(nom.link.IsModified());
  EXPECT_EQ(nom.Shown(), "A");
}

TEST_F(DataSetTest, LocateWhileEditingWritesThePendingEditsFirst) {
  Fill({"A", "B"});
  ds.Open();
  TEditControl nom(&source, "NOM");
  nom.Type("AA");
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  // The search has to move the cursor, so the open edit is posted first; AA is then found in the
  // first row.
  EXPECT_TRUE(ds.Locate("NOM", {std::string("B")}, 0));
  EXPECT_EQ(ds.posts, 1);
  ds.First();
  EXPECT_EQ(Nom(), "AA");
}

TEST_F(DataSetTest, LocateOnSeveralFields) {
  ds.StoreRow({"DURAND", "Paul", "80", ""});
  ds.StoreRow({"DURAND", "Marie", "60", ""});
  ds.Open();
  EXPECT_TRUE(ds.Locate("NOM;PRENOM", {std::string("DURAND"), std::string("Marie")}, 0));
  EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "Marie");
  // Two fields with a single value give a plain false, not an exception and not a match on the
  // first field alone. An unknown field name does throw, as the last check shows.
  EXPECT_FALSE(ds.Locate("NOM;PRENOM", {std::string("DURAND")}, 0));
  EXPECT_TRUE(ds.Locate("ACTUEL", {80.0}, 0));
  EXPECT_EQ(ds.FieldByName("PRENOM")->AsString(), "Paul");
  EXPECT_THROW(ds.Locate("AGE", {std::string("1")}, 0), EDatabaseError);
}

TEST_F(DataSetTest, RefreshShowsRowsStoredMeanwhile) {
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  // The row is stored behind the open dataset, which keeps showing its empty state until Refresh
  // reads the store again.
  Fill({"A"});
  ds.Refresh();
  EXPECT_EQ(Nom(), "A");
}

struct FloatTextCase {
  const char* name;
  double value;
  const char* text;
};

class FloatTextTest : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatTextTest, GeneralFormatWithTheLocaleSeparator) {
  // At most fifteen significant digits are kept, so a third ends after fifteen threes. Small
  // values switch to an exponent between 0.0001 and 0.000015, written without padding or plus
  // sign: 1,5E-5.
  EXPECT_EQ(FormatGeneral(GetParam().value, ','), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatTextTest,
    ::testing::Values(FloatTextCase{"Whole", 72, "72"}, FloatTextCase{"Decimals", 72.46, "72,46"},
                      FloatTextCase{"Negative", -3.5, "-3,5"}, FloatTextCase{"Zero", 0, "0"},
                      FloatTextCase{"SmallFixed", 0.0001, "0,0001"},
                      FloatTextCase{"SmallExponent", 0.000015, "1,5E-5"},
                      FloatTextCase{"LargeExponent", 1e20, "1E20"},
                      FloatTextCase{"FifteenDigits", 1.0 / 3.0, "0,333333333333333"},
                      FloatTextCase{"Rounded", 62.3437500000000001, "62,34375"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetTest, FieldTextsFollowTheLocale) {
  Fill({"A"});
  ds.Open();
  TField* actuel = ds.FieldByName("ACTUEL");
  EXPECT_EQ(actuel->DisplayText(), "72,5");
  EXPECT_DOUBLE_EQ(actuel->AsFloat(), 72.5);
  ds.Edit();
  actuel->SetText("80,25");
  EXPECT_EQ(actuel->Text(), "80,25");
  try {
    // With a comma as separator the point is refused, not read as a thousands mark. The dataset
    // stays in edit mode, so the next SetText still works.
    actuel->SetText("80.25");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'80.25' n'est pas une valeur en virgule flottante correcte");
  }
  // Clearing the text makes the field null, which reads as 0 in AsFloat; only IsNull tells it from
  // a stored zero.
  actuel->SetText("");
  EXPECT_TRUE(actuel->IsNull());
  EXPECT_EQ(actuel->AsFloat(), 0);
  // Holds until the end of the test body. The same field object now accepts the point, so the
  // separator is looked up at each conversion, not when the field is made.
  platform::ScopedLocaleSettings english(platform::LocaleSettings::English());
  actuel->SetText("80.25");
  EXPECT_EQ(actuel->DisplayText(), "80.25");
}

TEST_F(DataSetTest, MemoFieldGivesAndTakesItsWholeText) {
  ds.StoreRow({"A", "", "", "premières remarques"});
  ds.Open();
  TField* memo = ds.FieldByName("REMARQUES");
  EXPECT_EQ(memo->AsString(), "premières remarques");
  link.Clear();
  ds.Edit();
  memo->SetText("autres");
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(link.Count("field:REMARQUES"), 1);
  ds.Cancel();
  // The field pointer stays usable across Cancel and Post, and after Cancel it gives the stored
  // text again.
  EXPECT_EQ(memo->AsString(), "premières remarques");
  ds.Edit();
  memo->SetText("autres");
  EXPECT_EQ(memo->AsString(), "autres");
  ds.Post();
  EXPECT_EQ(ds.posts, 1);
  EXPECT_EQ(memo->AsString(), "autres");
}

TEST(DateText, DayNumbersAndShortDates) {
  EXPECT_EQ(DayNumber(1899, 12, 30), 693594);
  // Days count from 1 January of year 1, which is day 1, not day 0.
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  EXPECT_EQ(FormatDate(DayNumber(2004, 2, 29)), "29/02/2004");
  int32_t d = 0;
  EXPECT_TRUE(TryParseDate("5/3/2021", &d));
  EXPECT_EQ(d, DayNumber(2021, 3, 5));
  // Well formed, but February has no 30th: the parser checks the calendar as well as the shape.
  // The day comes first, so 5/3/2021 above is 5 March.
  EXPECT_FALSE(TryParseDate("30/02/2021", &d));
  EXPECT_FALSE(TryParseDate("abc", &d));
}

struct UserDateCase {
  const char* name;
  int this_year;  // the clock's year
  const char* text;
  int year, month, day;  // year 0: refused
};

class UserDateTest : public ::testing::TestWithParam<UserDateCase> {
 protected:
  // The replaced clock would outlast the test body, and TearDown also runs after a failed
  // assertion, so later tests do not inherit a fixed year.
  void TearDown() override { platform::SetLocalClockForTesting(nullptr); }
};

// Two-digit years fall in the hundred years that end 49 years after this year; longer years
// are taken as they are.
TEST_P(UserDateTest, TakesTwoDigitYearsInTheWindowOfThisYear) {
  const UserDateCase& c = GetParam();
  // For 2026 the window runs from 1976 to 2075, so 75 gives 2075 and 76 gives 1976. For 1990 it
  // runs from 1940 to 2039, which sends 40 to 1940.
  platform::SetLocalClockForTesting([&c] {
    platform::LocalDateTime now;
    now.year = c.this_year;
    now.month = 6;
    now.day = 15;
    return now;
  });
  int32_t d = 0;
  const bool parsed = TryParseUserDate(c.text, &d);
  EXPECT_EQ(parsed, c.year != 0);
  if (parsed) {
    EXPECT_EQ(d, DayNumber(c.year, c.month, c.day));
  }
}

// The number of digits decides, not the value: 5 falls in the window and gives 2005, while 085 and
// 0001 are the years 85 and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDateTest,
    ::testing::Values(UserDateCase{"EightyFiveIsLastCentury", 2026, "12/05/85", 1985, 5, 12},
                      UserDateCase{"TwentyFiveIsThisCentury", 2026, "12/05/25", 2025, 5, 12},
                      UserDateCase{"LastYearOfTheWindow", 2026, "01/01/75", 2075, 1, 1},
                      UserDateCase{"FirstYearOfTheWindow", 2026, "01/01/76", 1976, 1, 1},
                      UserDateCase{"WindowMovesWithTheClock", 2051, "01/01/99", 2099, 1, 1},
                      UserDateCase{"WindowMovesBack", 1990, "01/01/40", 1940, 1, 1},
                      UserDateCase{"OneDigitYear", 2026, "01/02/5", 2005, 2, 1},
                      UserDateCase{"FourDigitYearOne", 2026, "01/01/0001", 1, 1, 1},
                      UserDateCase{"ThreeDigitYear", 2026, "01/01/085", 85, 1, 1},
                      UserDateCase{"FullYear", 2026, "29/02/2024", 2024, 2, 29},
                      UserDateCase{"DayAndMonthTakeThisYear", 2026, "3/4", 2026, 4, 3},
                      UserDateCase{"NoSuchDay", 2026, "30/02/24", 0, 0, 0},
                      UserDateCase{"NotADate", 2026, "12-05-85", 0, 0, 0},
                      UserDateCase{"SignedPart", 2026, "+1/05/85", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
