// Two processes placing memos at the end of one shared memo file at the same time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "dbf/memo/dbase_memo_file.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::TempDir;

// Runs two helper processes that append to one memo file together, then checks that no block was
// given out twice and no memo was damaged. Each child says "ready", waits for "go" and prints the
// block of each memo, one per line, up to "done". CollectBlocks also stops at an empty line, so
// the size checks catch a child that ended early.
std::vector<int32_t> CollectBlocks(ChildProcess& child) {
  std::vector<int32_t> blocks;
  for (std::string line = child.ReadLine(); line != "done" && !line.empty();
       line = child.ReadLine()) {
    blocks.push_back(std::stoi(line));
  }
  return blocks;
}

TEST(MemoSharing, TwoAppendersGetSeparateBlocksAndTheHeaderCountsBoth) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  {
    // The exclusive creator must be gone before the children open the file, hence the scope.
    TDbaseMemoFile create(path, tfDBase4, 512);
    create.SetMode(amExclusiveCreate);
    create.OpenMemoFile();
  }
  constexpr int kCount = 40;
  ChildProcess a(HelperPath("memo_appender"), {path, std::to_string(kCount), "A"});
  ChildProcess b(HelperPath("memo_appender"), {path, std::to_string(kCount), "B"});
  ASSERT_EQ(a.ReadLine(), "ready");
  ASSERT_EQ(b.ReadLine(), "ready");
  // Sent only once both are ready, so that their appends overlap.
  a.WriteLine("go");
  b.WriteLine("go");
  const std::vector<int32_t> blocksA = CollectBlocks(a);
  const std::vector<int32_t> blocksB = CollectBlocks(b);
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_EQ(b.Finish(), 0);
  ASSERT_EQ(blocksA.size(), static_cast<size_t>(kCount));
  ASSERT_EQ(blocksB.size(), static_cast<size_t>(kCount));

  TDbaseMemoFile memo(path, tfDBase4, 0);
  memo.SetMode(amSharedOpen);
  memo.OpenMemoFile();
  int32_t totalBlocks = 0;
  std::map<int32_t, char> owner;
  for (int i = 0; i < kCount; ++i) {
    const size_t length = static_cast<size_t>((i % 7 + 1) * 100);
    totalBlocks += static_cast<int32_t>((length + 8 + 511) / 512) * 2;
    for (auto [blocks, tag] : {std::pair{&blocksA, 'A'}, std::pair{&blocksB, 'B'}}) {
      std::string back;
      memo.LoadMemo((*blocks)[static_cast<size_t>(i)], back);
      EXPECT_EQ(back, std::string(length, tag)) << tag << " memo " << i;
      EXPECT_TRUE(owner.emplace((*blocks)[static_cast<size_t>(i)], tag).second);
    }
  }
  // Lengths of 100 to 500 take one block, 600 and 700 two: 50 blocks per child, so 101.
  EXPECT_EQ(memo.NextFreeBlock(), 1 + totalBlocks);
}

}  // namespace
}  // namespace dbf
