// TMemoFile: opening with the block-size repair, LoadMemo and SaveMemo.
#include "dbf/memo/memo_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "platform/access_mode.h"

namespace dbf {
namespace {

constexpr int32_t kMemoHeaderSize = 512;
constexpr int32_t kDefaultBlockSize = 512;
constexpr int32_t kBlockSizeUnit = 128;
constexpr uint8_t kTerminator = 0x1A;
constexpr uint8_t kBlank = 0x20;

// The memo header's lock (block 0; its place in the lock order: lock_map.h), released however
// the memo write ends.
class HeaderLock {
 public:
  explicit HeaderLock(TPagedFile& file) : file_(file) { file_.AcquirePageLock(0, true); }
  ~HeaderLock() { file_.ReleasePageLock(0); }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

 private:
  TPagedFile& file_;
};

}  // namespace

TMemoFile::TMemoFile(std::string fileName, TableFormat format, int32_t requestedBlockSize)
    : TPagedFile(std::move(fileName)), format_(format), requestedBlockSize_(requestedBlockSize) {}

TMemoFile::~TMemoFile() = default;

void TMemoFile::OpenMemoFile() {
  if (opened_) return;
  SetRecordsAfterHeader(false);
  OpenStream();
  SetHeaderSize(kMemoHeaderSize);
  if (format_ == tfDBase3 && HoldsDbaseIvMemos()) format_ = tfDBase4;
  if (format_ == tfDBase3) Header()[16] = 3;
  SetVirtualLocks(false);
  if (platform::IsCreatingMode(Mode())) {
    const int32_t req = requestedBlockSize_;
    SetNextFreeBlock(req >= 1 && req <= kMemoHeaderSize ? kMemoHeaderSize / req : 1);
    SetBlockSizeInHeader(req);
    StoreHeader();
  }
  SetRecordSize(BlockSizeFromHeader());
  if (format_ != tfFoxPro && (RecordSize() <= 0 || RecordSize() % kBlockSizeUnit != 0)) {
    SetBlockSizeInHeader(kDefaultBlockSize);
    SetRecordSize(kDefaultBlockSize);
    StoreHeader();
  }
  buffer_.assign(static_cast<size_t>(std::max(RecordSize(), 0)) + 2, 0);
  opened_ = true;
}

// Many programs write dBase IV tables with no language driver, which open as dBase III; their
// memo file is still in the dBase IV form. The form is the file's own: its first used block
// (the first one after the 512-byte header, at the block size of offset 20) starts with the
// dBase IV block header.
bool TMemoFile::HoldsDbaseIvMemos() {
  const int32_t size = DecodeFixed16(Header() + 20);
  if (size <= 0 || size % kBlockSizeUnit != 0) return false;
  const int64_t first = (kMemoHeaderSize + size - 1) / size;
  uint8_t start[4] = {0, 0, 0, 0};
  if (TPagedFile::ReadBlock(first * size, start, sizeof start) != sizeof start) return false;
  return DecodeFixed32(start) == 0x0008FFFF;
}

void TMemoFile::CloseMemoFile() {
  CloseStream();
  buffer_.clear();
  buffer_.shrink_to_fit();
  opened_ = false;
}

// Reads `block` into the buffer and clears what the read did not reach, so that no byte of an
// earlier block is ever taken for this one. Returns the bytes read.
int32_t TMemoFile::ReadBlock(int32_t block) {
  const int32_t n = std::max(LoadRecord(block, buffer_.data()), 0);
  std::fill(buffer_.begin() + n, buffer_.end(), uint8_t{0});
  return n;
}

void TMemoFile::LoadMemo(int32_t block, std::string& dest) {
  dest.clear();
  if (block <= 0 || BlockSize() <= 0 || buffer_.empty()) return;
  int32_t n = ReadBlock(block);
  if (n == 0) return;
  const int64_t length = MemoLengthFromBuffer(buffer_.data(), n);
  if (length < 0) {
    LoadTerminated(block, n, dest);
    return;
  }
  // Known length: from offset 8 of the first block, then whole blocks, as far as the file goes.
  const char* data = reinterpret_cast<const char*>(buffer_.data());
  const int32_t h = BlockHeaderSize();
  int64_t remaining = length;
  int32_t take = static_cast<int32_t>(std::min<int64_t>(remaining, std::max(n - h, 0)));
  dest.append(data + h, static_cast<size_t>(take));
  remaining -= take;
  while (remaining > 0 && n == BlockSize()) {
    n = ReadBlock(++block);
    if (n == 0) break;
    take = static_cast<int32_t>(std::min<int64_t>(remaining, n));
    dest.append(data, static_cast<size_t>(take));
    remaining -= take;
  }
}

// The dBase III form: the memo ends at its first byte 0x1A, or where the file ends. (dBase III
// itself writes a single 0x1A after a memo and leaves older bytes behind it; this system
// writes two, the second of which may open the next block.)
void TMemoFile::LoadTerminated(int32_t block, int32_t n, std::string& dest) {
  const char* data = reinterpret_cast<const char*>(buffer_.data());
  const int32_t size = BlockSize();
  for (;;) {
    const void* end = std::memchr(data, kTerminator, static_cast<size_t>(n));
    if (end != nullptr) {
      dest.append(data, static_cast<size_t>(static_cast<const char*>(end) - data));
      return;
    }
    dest.append(data, static_cast<size_t>(n));
    if (n < size) return;  // the file ends inside this block
    n = ReadBlock(++block);
    if (n == 0) return;
  }
}

void TMemoFile::SaveMemo(int32_t& block, int32_t previousLength, std::string_view source) {
  if (source.empty()) {
    block = 0;
    return;
  }
  const int32_t size = BlockSize();
  if (size <= 0 || buffer_.empty())
    throw EDbfError("Invalid memo block size in \"" + FileName() + "\".");
  const int64_t h = BlockHeaderSize();
  const int64_t t = TerminatorLength();
  const int64_t length = static_cast<int64_t>(source.size());
  if (length + h > INT32_MAX) throw EDbfError("Memo too large for \"" + FileName() + "\".");
  const int64_t needed = (length + h + t + size - 1) / size;
  const int64_t old = (std::max<int64_t>(previousLength, 0) + size - 1) / size;
  // A memo without a first block of its own (block 0 is the header) always goes to the end.
  const bool toEnd = needed > old || block <= 0;

  std::unique_ptr<HeaderLock> lock;
  if (toEnd) {
    lock = std::make_unique<HeaderLock>(*this);
    ReloadHeader();
    block = FirstFreeBlock();
  }

  uint8_t* buf = buffer_.data();
  std::memset(buf, kBlank, static_cast<size_t>(size));
  if (h > 0) PutBlockHeader(buf, static_cast<int32_t>(length));
  size_t pos = 0;
  int64_t terminatorLeft = t;
  int32_t current = block;
  for (bool first = true;; first = false) {
    const int32_t offset = first ? static_cast<int32_t>(h) : 0;
    const size_t take = std::min(source.size() - pos, static_cast<size_t>(size - offset));
    std::memcpy(buf + offset, source.data() + pos, take);
    pos += take;
    int32_t filled = offset + static_cast<int32_t>(take);
    while (filled < size && terminatorLeft > 0) {
      buf[filled++] = kTerminator;
      --terminatorLeft;
    }
    if (filled == offset) break;  // nothing placed
    std::memset(buf + filled, kBlank, static_cast<size_t>(size - filled));
    SaveRecord(current, buf);
    ++current;
    if (pos == source.size() && terminatorLeft == 0) break;
  }

  if (toEnd) {
    SetNextFreeBlock(current);
    StoreHeader();
  }
}

int32_t TMemoFile::FirstFreeBlock() {
  const int64_t size = BlockSize();
  // The header's next free block, but never inside the 512-byte header (blocks smaller than
  // 512 bytes share it) nor inside what the file already holds (a next free block that lags
  // behind the file, left by a writer that stopped or by another program, would otherwise
  // send the memo over others).
  CountRecords();  // the file length, afresh in the shared modes
  const int64_t header_blocks = (kMemoHeaderSize + size - 1) / size;
  const int64_t file_blocks = (CachedFileLength() + size - 1) / size;
  const int64_t first =
      std::max({static_cast<int64_t>(NextFreeBlock()), header_blocks, file_blocks});
  if (first > INT32_MAX) throw EDbfError("Memo file \"" + FileName() + "\" is full.");
  return static_cast<int32_t>(first);
}

std::string FormatMemoPointer(int32_t block, int width) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", width, std::max(block, 0));
  std::string text(digits);
  if (static_cast<int>(text.size()) > width)
    text.erase(0, text.size() - static_cast<size_t>(width));
  return text;
}

int32_t ParseMemoPointer(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  int64_t value = 0;
  if (field.empty()) return 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace dbf
