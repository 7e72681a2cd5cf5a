// Random appends, edits and deletions against a model: walking a tag equals sorting the
// records, and the tree checker finds every page sound, after every batch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "dbf/base/errors.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_cursor.h"
#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestTable;

// The name becomes part of both the test's name and its file name, so it must be unique and hold
// just letters, digits and underscores.
struct RandomCase {
  const char* name;
  const char* expression;  // "NOM" (character) or "TAILLE" (numeric)
  TIndexOptions options;
  int operations;
  int distinctKeys;
  unsigned seed;
};

class IndexRandomTest : public ::testing::TestWithParam<RandomCase> {};

// Runs the same operations on the tag and on a map of record lists, then compares the two. The
// seed is fixed and values are drawn with % from mt19937, whose sequence the standard defines, so
// a failing case repeats exactly.
TEST_P(IndexRandomTest, WalkEqualsSortedRecords) {
  const RandomCase& c = GetParam();
  const fs::path path = fs::temp_directory_path() /
                        ("talvoren_random_" + std::to_string(getpid()) + "_" + c.name + ".mdx");
  fs::remove(path);
  TestTable table{{{"NOM", 'C', 6}, {"TAILLE", 'N', 8}}};
  auto index = std::make_unique<TIndexFile>(&table, path.string());
  index->SetMode(amExclusiveCreate);
  index->OpenIndex();
  index->CreateTag(c.expression, "T", c.options);
  TIndexCursor cursor(index.get());
  const bool numeric = std::string(c.expression) == "TAILLE";
  const bool descending = HasIndexOption(c.options, ixDescending);
  // 2 means a duplicate key is refused with an exception, 1 that the record is quietly left out of
  // the tag, 0 that duplicates are kept.
  const int unique = HasIndexOption(c.options, ixPrimary)  ? 2
                     : HasIndexOption(c.options, ixUnique) ? 1
                                                           : 0;
  // Model: key value -> records holding it in the tag, in insertion order.
  std::map<double, std::vector<int32_t>> modelNumeric;
  std::map<std::string, std::vector<int32_t>> modelText;
  // Record numbers start at 1, so slot 0 is a filler. A false slot marks a record without a key in
  // the tag: refused, left out or deleted.
  std::vector<bool> indexed(1, false);
  std::mt19937 random(c.seed);
  // Numeric values lie around zero: with 700 keys, v = 0 gives "-350.5" and v = 699 gives "349.5".
  // Text keys must fit the 6 characters of NOM, which "K19999" in the largest case just fills.
  auto valueOf = [&](int v) {
    return numeric ? std::vector<std::string>{"X", std::to_string(v - c.distinctKeys / 2) + ".5"}
                   : std::vector<std::string>{"K" + std::to_string(v), "0"};
  };
  // Finds the list through the record's present text in the table. A record must therefore leave
  // the model before its text changes and enter it afterwards. An unseen key creates an empty
  // list, which adds nothing to the expected walk.
  auto list = [&](int32_t r) -> std::vector<int32_t>& {
    if (numeric) return modelNumeric[std::stod(table.FieldText(r, "TAILLE"))];
    return modelText[table.FieldText(r, "NOM")];
  };
  auto addModel = [&](int32_t r) {
    auto& l = list(r);
    if (unique != 0 && !l.empty()) return false;
    l.push_back(r);
    indexed[r] = true;
    return true;
  };
  auto removeModel = [&](int32_t r) {
    if (!indexed[r]) return;
    auto& l = list(r);
    l.erase(std::find(l.begin(), l.end(), r));
    indexed[r] = false;
  };
  auto check = [&] {
    std::vector<int32_t> expected;
    auto append = [&](const std::vector<int32_t>& l) {
      expected.insert(expected.end(), l.begin(), l.end());
    };
    if (numeric) {
      if (descending) {
        // Only the keys are reversed; records under one key stay in insertion order, as they do in
        // an ascending tag.
        for (auto it = modelNumeric.rbegin(); it != modelNumeric.rend(); ++it) append(it->second);
      } else {
        for (auto& [k, l] : modelNumeric) append(l);
      }
    } else {
      if (descending) {
        for (auto it = modelText.rbegin(); it != modelText.rend(); ++it) append(it->second);
      } else {
        for (auto& [k, l] : modelText) append(l);
      }
    }
    std::vector<int32_t> walked;
    cursor.MoveBeforeFirst();
    while (cursor.StepNext()) walked.push_back(cursor.CurrentRecordNumber());
    if (walked != expected) {
      size_t i = 0;
      while (i < walked.size() && i < expected.size() && walked[i] == expected[i]) ++i;
      // FAIL and the ASSERT macros leave just this lambda, so the main loop has to ask for a fatal
      // failure itself.
      FAIL() << "walk differs at " << i << " of " << expected.size() << " (" << walked.size()
             << " walked)";
    }
    index->FlushIndex();
    const TIndexCheckResult result = CheckSelectedTag(*index);
    ASSERT_TRUE(result.problems.empty()) << result.problems.front();
    ASSERT_EQ(result.entries.size(), expected.size());
  };
  // Gives ten batches: 5000 operations are checked after every 500.
  const int batch = std::max(1, c.operations / 10);
  for (int op = 1; op <= c.operations; ++op) {
    const int kind = static_cast<int>(random() % 10);
    const int value = static_cast<int>(random() % c.distinctKeys);
    // About six operations in ten append, three edit and one deletes. An empty table forces an
    // append, which also keeps the later % table.Count() from dividing by zero.
    if (kind < 6 || table.Count() == 0) {
      const int32_t r = table.Append(valueOf(value));
      indexed.push_back(false);
      // Asked before the model and the tag take the record, so the answer concerns keys already
      // there. The record itself stays in the table even when its key is refused.
      const bool violation = index->FindKeyViolation(table.Record(r));
      const bool added = addModel(r);
      EXPECT_EQ(violation, unique == 2 && !added);
      if (violation) {
        EXPECT_THROW(cursor.RecordAppended(r, table.Record(r)), EDbfError);
      } else {
        cursor.RecordAppended(r, table.Record(r));
      }
    } else if (kind < 9) {
      // Edit a record's key.
      const int32_t r = 1 + static_cast<int32_t>(random() % table.Count());
      if (!indexed[r]) continue;
      // A copy of the 15-byte record: one leading byte, NOM in bytes 1 to 6 and TAILLE in bytes 7
      // to 14. It must outlive table.Set, because RecordChanged needs the old key as well as the
      // new one.
      const std::vector<uint8_t> before(table.Record(r), table.Record(r) + 15);
      const std::vector<uint8_t> after = table.Make(valueOf(value));
      if (std::equal(before.begin() + (numeric ? 7 : 1), before.begin() + (numeric ? 15 : 7),
                     after.begin() + (numeric ? 7 : 1))) {
        continue;  // an unchanged key leaves the tag untouched
      }
      removeModel(r);
      table.Set(r, valueOf(value));
      const bool added = addModel(r);
      if (unique == 2 && !added) {
        EXPECT_THROW(cursor.RecordChanged(r, before.data(), after.data()), EDbfError);
        // The record stays as it was, and so do its keys.
        std::vector<std::string> old{std::string(before.begin() + 1, before.begin() + 7),
                                     std::string(before.begin() + 7, before.begin() + 15)};
        table.Set(r, old);
        // The refused key never entered the model, and the old list was emptied by removeModel, so
        // this puts the record back under its old key.
        addModel(r);
      } else {
        cursor.RecordChanged(r, before.data(), after.data());
      }
    } else {
      const int32_t r = 1 + static_cast<int32_t>(random() % table.Count());
      if (!indexed[r]) continue;
      index->DeleteRecordKeys(r, table.Record(r));
      removeModel(r);
    }
    if (op % batch == 0) {
      check();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Covers a last operation that left the loop body early through continue.
  check();
  index.reset();
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexRandomTest,
    ::testing::Values(
        RandomCase{"small_text", "NOM", 0, 300, 40, 1},
        RandomCase{"text_many_duplicates", "NOM", 0, 5000, 30, 2},
        RandomCase{"text_descending", "NOM", IndexOptionBit(ixDescending), 5000, 900, 3},
        RandomCase{"text_unique", "NOM", IndexOptionBit(ixUnique), 4000, 600, 4},
        RandomCase{"text_primary", "NOM", IndexOptionBit(ixPrimary), 4000, 3000, 5},
        RandomCase{"numeric", "TAILLE", 0, 5000, 700, 6},
        RandomCase{"numeric_descending_primary", "TAILLE",
                   IndexOptionBit(ixDescending) | IndexOptionBit(ixPrimary), 3000, 5000, 7},
        RandomCase{"text_large", "NOM", 0, 30000, 20000, 8}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
