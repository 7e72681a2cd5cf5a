// TMemoFile: opening with the block-size repair, LoadMemo and SaveMemo.
#include "dbf/memo/memo_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
constexpr uint32_t kDbaseMemoMark = 0x0008FFFF;  // first word of a dBase IV memo's first block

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
  // A device, a pipe or a folder under the memo file's name is no memo file (reading one may
  // never end).
  std::error_code error;
  const auto status = std::filesystem::status(FileName(), error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw EDbfError("Invalid memo file \"" + FileName() + "\": it is not a regular file.");
  }
  OpenStream();
  SetHeaderSize(kMemoHeaderSize);
  if (!platform::IsCreatingMode(Mode())) {
    try {
      CheckHeader();
    } catch (...) {
      CloseStream();
      throw;
    }
  }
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
  if (!KeepsAnyBlockSize() && (RecordSize() <= 0 || RecordSize() % kBlockSizeUnit != 0)) {
    SetBlockSizeInHeader(kDefaultBlockSize);
    SetRecordSize(kDefaultBlockSize);
    StoreHeader();
  }
  buffer_.assign(static_cast<size_t>(std::max(RecordSize(), 0)) + 2, 0);
  opened_ = true;
}

// A memo header's next free block lies within the file's blocks, or just after them (a block
// size of the FoxPro form is not 0): a file whose first bytes say otherwise is no memo file
// (a text file under the memo file's name, say) or a damaged one, and is refused before
// anything is written to it. The block size counted with is the one the file is then read
// with (512 for dBase III, and for a dBase IV size that is no multiple of 128).
void TMemoFile::CheckHeader() {
  const int64_t length = StreamLength();
  int64_t size = BlockSizeFromHeader();
  if (KeepsAnyBlockSize()) {
    if (size <= 0) {
      throw EDbfError("Invalid memo file \"" + FileName() + "\": its block size is 0.");
    }
  } else if (size <= 0 || size % kBlockSizeUnit != 0) {
    size = kDefaultBlockSize;
  }
  const int64_t blocks = (length + size - 1) / size;
  const int64_t next = static_cast<uint32_t>(NextFreeBlock());
  if (next > blocks + 1) {
    throw EDbfError("Invalid memo file \"" + FileName() + "\": its next free block " +
                    std::to_string(next) + " lies past the end of the file (" +
                    std::to_string(blocks) + " blocks of " + std::to_string(size) +
                    " bytes); it is no memo file, or a damaged one.");
  }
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

// Bounds of a memo: it lies inside the file, is no longer than kMaxMemoLength and, in the
// dBase IV form, ends before the next block that opens a memo of its own (one whose first
// four bytes are the block header's 0x0008FFFF). A memo that reaches past them is damaged:
// EMemoDamaged names the memo file, the block and the offset, and nothing of it is kept (its
// bytes would be those of other memos, or of no memo at all).
void TMemoFile::ReportDamage(int32_t block, const std::string& what) const {
  throw EMemoDamaged("Damaged memo file \"" + FileName() + "\": the memo at block " +
                     std::to_string(block) + " (offset " +
                     std::to_string(int64_t{block} * BlockSize()) + ") " + what + ".");
}

void TMemoFile::LoadMemo(int32_t block, std::string& dest) {
  dest.clear();
  if (block <= 0 || BlockSize() <= 0 || buffer_.empty()) return;
  CountRecords();  // the file length, afresh in the shared modes
  const int64_t fileLength = CachedFileLength();
  const int64_t size = BlockSize();
  const int64_t start = int64_t{block} * size;
  if (start >= fileLength) {
    ReportDamage(block, "lies past the end of the file (" + std::to_string(fileLength) + " bytes)");
  }
  // The block header (the dBase IV and FoxPro forms), read by position: blocks may be smaller
  // than it (FoxPro allows blocks of one byte).
  uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const size_t got = TPagedFile::ReadBlock(start, head, sizeof head);
  const int64_t length = MemoLengthFromBuffer(head, static_cast<int32_t>(got));
  if (length < 0 && got < sizeof head && !MarksMemoStart() && BlockHeaderSize() > 0) {
    ReportDamage(block, "has its block header cut by the end of the file");
  }
  if (length < 0) {
    LoadTerminated(block, dest);
    return;
  }
  const int64_t h = BlockHeaderSize();
  if (length > kMaxMemoLength) {
    ReportDamage(block, "states " + std::to_string(length) + " bytes, more than the " +
                            std::to_string(kMaxMemoLength) + " a memo can hold");
  }
  if (start + h + length > fileLength) {
    ReportDamage(block, "states " + std::to_string(length) + " bytes, but the file ends " +
                            std::to_string(fileLength - start - h) + " bytes after its start");
  }
  dest.resize(static_cast<size_t>(length));
  if (length > 0 && TPagedFile::ReadBlock(start + h, reinterpret_cast<uint8_t*>(dest.data()),
                                          dest.size()) != dest.size()) {
    dest.clear();
    ReportDamage(block, "could not be read whole");
  }
  // The dBase IV form: no block the memo covers after its first opens another memo.
  if (MarksMemoStart()) {
    for (int64_t next = start + size; next + 4 <= start + h + length; next += size) {
      const auto at = static_cast<size_t>(next - start - h);
      if (DecodeFixed32(reinterpret_cast<const uint8_t*>(dest.data()) + at) == kDbaseMemoMark) {
        dest.clear();
        ReportDamage(block, "states " + std::to_string(length) +
                                " bytes and runs into the memo at block " +
                                std::to_string(next / size));
      }
    }
  }
}

// The dBase III form: the memo ends at its first byte 0x1A, or where the file ends. (dBase III
// itself writes a single 0x1A after a memo and leaves older bytes behind it; this system
// writes two, the second of which may open the next block.) In a memo file of the dBase IV
// form, a first block without its block header ends the same way, but a memo that reaches a
// block opening another memo, or the file end, before its 0x1A is damaged (its block header
// was lost: its bytes are no text of its own).
void TMemoFile::LoadTerminated(int32_t block, std::string& dest) {
  const char* data = reinterpret_cast<const char*>(buffer_.data());
  const int32_t size = BlockSize();
  const bool marked = MarksMemoStart();
  int32_t n = ReadBlock(block);
  for (int32_t current = block;;) {
    const void* end = std::memchr(data, kTerminator, static_cast<size_t>(n));
    if (end != nullptr) {
      dest.append(data, static_cast<size_t>(static_cast<const char*>(end) - data));
      return;
    }
    dest.append(data, static_cast<size_t>(n));
    if (static_cast<int64_t>(dest.size()) > kMaxMemoLength) {
      dest.clear();
      ReportDamage(block, "has no end mark within the " + std::to_string(kMaxMemoLength) +
                              " bytes a memo can hold");
    }
    if (n < size || (n = ReadBlock(++current)) == 0) {  // the file ends
      if (marked) {
        dest.clear();
        ReportDamage(block, "has no memo block header and no end mark before the end of the file");
      }
      return;
    }
    if (marked && n >= 4 && DecodeFixed32(buffer_.data()) == kDbaseMemoMark) {
      dest.clear();
      ReportDamage(block, "has no memo block header and runs into the memo at block " +
                              std::to_string(current));
    }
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
  // No longer than a memo that can be read back.
  if (length > kMaxMemoLength || length + h > INT32_MAX) {
    throw EDbfError("Memo too large for \"" + FileName() + "\": " + std::to_string(length) +
                    " bytes, at most " + std::to_string(kMaxMemoLength) + ".");
  }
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
  // A next free block past the end of the file is ignored (the memo would leave a hole of
  // that many blocks, a sparse file of gigabytes); the header is mended after the write.
  const int64_t next = static_cast<uint32_t>(NextFreeBlock());
  const int64_t first = std::max({next <= file_blocks ? next : 0, header_blocks, file_blocks});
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
