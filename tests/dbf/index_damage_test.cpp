// Damaged index files: random bytes changed in a real file never crash, never loop without
// end and never read outside a page; the damage is reported as EDbfError.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "dbf/base/errors.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_cursor.h"
#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestTable;

TEST(IndexDamage, RandomDamageIsReportedOrHarmless) {
  const fs::path path =
      fs::temp_directory_path() / ("talvoren_damage_" + std::to_string(getpid()) + ".mdx");
  TestTable table{{{"NOM", 'C', 10}, {"TAILLE", 'N', 6}}};
  {
    fs::remove(path);
    TIndexFile index(&table, path.string());
    index.SetMode(amExclusiveCreate);
    index.OpenIndex();
    index.CreateTag("NOM", "NOM", 0);
    index.CreateTag("TAILLE", "TAILLE", IndexOptionBit(ixDescending));
    std::mt19937 random(99);
    for (int r = 1; r <= 700; ++r) {
      table.Append({"N" + std::to_string(random() % 300), std::to_string(random() % 500)});
      index.InsertRecordKeys(r, table.Record(r));
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> good(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::mt19937 random(7);
  int reported = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<char> bad = good;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      // Mostly the interesting places: counts, numbers and headers near the start of blocks.
      const size_t block = random() % (bad.size() / 512);
      const size_t at = block * 512 + (random() % 3 == 0 ? random() % 512 : random() % 40);
      bad[at] = static_cast<char>(random() % 4 == 0 ? 0xFF : random() % 256);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bad.data(), bad.size());
    try {
      TIndexFile index(&table, path.string());
      index.SetMode(amExclusiveOpen);
      index.OpenIndex();
      std::vector<std::string> tags;
      index.GetTagNames(tags);
      for (size_t t = 0; t < tags.size(); ++t) {
        index.SelectTag(static_cast<int>(t));
        TIndexCursor cursor(&index);
        cursor.MoveBeforeFirst();
        int steps = 0;
        while (cursor.StepNext() && steps < 100000) ++steps;
        ASSERT_LT(steps, 100000) << "round " << round;
        cursor.MoveAfterLast();
        steps = 0;
        while (cursor.StepPrior() && steps < 100000) ++steps;
        ASSERT_LT(steps, 100000) << "round " << round;
        CheckSelectedTag(index);
        uint8_t key[104] = {};
        cursor.ValueToKey("N42", key);
        cursor.SeekKey(key, smGreaterEqual);
      }
    } catch (const EDbfError&) {
      ++reported;
    }
  }
  EXPECT_GT(reported, 0);
  fs::remove(path);
}

}  // namespace
}  // namespace dbf

namespace dbf {
namespace {

// A tag header whose key type and key length disagree: refused when its keys would be compared
// (the damaged-index error), never read past a key; one whose keys cannot fit their entries
// refuses the file, as before.
TEST(IndexDamage, KeyTypeAndLengthThatDisagreeAreNeverCompared) {
  const fs::path path =
      fs::temp_directory_path() / ("talvoren_keytype_" + std::to_string(getpid()) + ".mdx");
  testing::TestTable table{{{"NOM", 'C', 10}, {"TAILLE", 'N', 6}}};
  {
    fs::remove(path);
    TIndexFile index(&table, path.string());
    index.SetMode(amExclusiveCreate);
    index.OpenIndex();
    index.CreateTag("NOM", "NOM", 0);
    index.CreateTag("TAILLE", "TAILLE", 0);
    for (int r = 1; r <= 40; ++r) {
      table.Append({"N" + std::to_string(r), std::to_string(r)});
      index.InsertRecordKeys(r, table.Record(r));
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> good(std::istreambuf_iterator<char>(in), {});
  in.close();
  auto tagHeader = [&](int slot) {
    const auto* d = reinterpret_cast<const uint8_t*>(good.data()) + 544 + 32 * slot;
    return static_cast<size_t>(d[0] | d[1] << 8 | d[2] << 16) * 512;
  };
  // TAILLE: packed numbers of 12 bytes, said to be 8.
  std::vector<char> bad = good;
  ASSERT_EQ(bad[tagHeader(1) + 9], 'N');
  bad[tagHeader(1) + 12] = 8;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bad.data(), bad.size());
  {
    TIndexFile index(&table, path.string());
    index.SetMode(amExclusiveOpen);
    index.OpenIndex();
    index.SelectTag(1);
    TIndexCursor cursor(&index);
    try {
      cursor.MoveBeforeFirst();
      cursor.StepNext();
      FAIL() << "the tag was read";
    } catch (const EIndexDamaged& e) {
      EXPECT_NE(std::string(e.what()).find("key type N with key length 8"), std::string::npos)
          << e.what();
    }
    index.SelectTag(0);  // the other tag reads as before
    TIndexCursor names(&index);
    names.MoveBeforeFirst();
    EXPECT_TRUE(names.StepNext());
  }
  // NOM: a key of 8224 bytes in entries of as many: the file is refused.
  bad = good;
  bad[tagHeader(0) + 12] = 0x20;
  bad[tagHeader(0) + 13] = 0x20;
  bad[tagHeader(0) + 20] = 0x20;
  bad[tagHeader(0) + 21] = 0x20;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bad.data(), bad.size());
  TIndexFile index(&table, path.string());
  index.SetMode(amExclusiveOpen);
  EXPECT_THROW(index.OpenIndex(), EDbfError);
  fs::remove(path);
}

}  // namespace
}  // namespace dbf
