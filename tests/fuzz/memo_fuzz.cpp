// Fuzz target: a memo file made of arbitrary bytes. Every block is loaded as the start of a
// memo, in the dBase IV, the dBase III and the FoxPro form, read-only (the file must stay
// unchanged); then a copy takes a new memo at the end and one rewritten in place.
#include <cstdlib>
#include <string>

#include "dbf/memo/dbase_memo_file.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kMaxBlocks = 4096;

template <typename Memo>
void LoadEveryMemo(const std::string& path, dbf::TableFormat format) {
  Memo memo(path, format, 0);
  memo.SetMode(dbf::amReadOnly);
  memo.OpenMemoFile();
  const int64_t length = memo.CachedFileLength();
  const int32_t blockSize = memo.BlockSize();
  int64_t blocks = blockSize > 0 ? length / blockSize + 2 : 2;
  if (blocks > kMaxBlocks) blocks = kMaxBlocks;
  std::string text;
  for (int32_t b = -1; b < blocks; ++b) {
    try {
      memo.LoadMemo(b, text);
    } catch (const dbf::EMemoDamaged&) {
      if (!text.empty()) std::abort();  // nothing of a damaged memo is kept
      continue;                         // a memo past its bounds; the next block is tried still
    }
    if (static_cast<int64_t>(text.size()) > length) std::abort();  // bytes from nowhere
  }
  memo.CloseMemoFile();
}

void SaveMemos(const std::string& path) {
  dbf::TDbaseMemoFile memo(path, dbf::tfDBase4, 0);
  memo.SetMode(dbf::amExclusiveOpen);
  memo.OpenMemoFile();
  // Keep the copy small: a header that sends the memo far beyond the data is not followed.
  const int64_t end = static_cast<int64_t>(memo.NextFreeBlock()) * memo.BlockSize();
  if (end < 0 || end > (1 << 20)) return;
  int32_t block = 0;
  memo.SaveMemo(block, 0, std::string(700, 'x'));
  std::string back;
  memo.LoadMemo(block, back);
  if (back != std::string(700, 'x')) std::abort();  // a memo just written reads back
  memo.SaveMemo(block, 700, "court");
  memo.LoadMemo(block, back);
  if (back != "court") std::abort();
  memo.CloseMemoFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchDir() + "/memo.dbt";
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(path, input);
  fuzz::Guarded([&] { LoadEveryMemo<dbf::TDbaseMemoFile>(path, dbf::tfDBase4); });
  fuzz::Guarded([&] { LoadEveryMemo<dbf::TDbaseMemoFile>(path, dbf::tfDBase3); });
  fuzz::Guarded([&] { LoadEveryMemo<dbf::TFoxProMemoFile>(path, dbf::tfFoxPro); });
  if (fuzz::ReadFile(path) != input) std::abort();  // a read-only open changed the file
  fuzz::Guarded([&] { SaveMemos(path); });
  return 0;
}
