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
