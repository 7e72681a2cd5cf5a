// TMemoFile: the memo file of a table, memos kept as chains of consecutive fixed-size blocks.
//
// Block n starts at n x block size; block 0 holds the header (read as its first 512 bytes).
// The forms of the header and of a memo's first block are those of the descendants
// (TDbaseMemoFile: dBase III and IV, ".dbt"; TFoxProMemoFile: ".fpt").
//
// A memo of L bytes, dBase IV form: 8-byte block header (FF FF 08 00, then L + 8 as a 32-bit
// value), the L bytes, blanks to the end of the last block: ceil((L + 8) / block size) blocks.
// dBase III form (512-byte blocks): the L bytes, two bytes 0x1A (which may straddle two
// blocks), blanks to the end of the last block: ceil((L + 2) / 512) blocks.
//
// Locks: page locks of a memo file are physical, the bytes of the block itself. A memo that
// goes to the end of the file is written under the lock of block 0 (the header block, offset 0,
// one block long), taken with waiting; the header is re-read under it, and the new next free
// block is written before it is released. A memo rewritten in place relies on the lock of its
// table record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/base/errors.h"
#include "dbf/base/table_format.h"
#include "dbf/pager/paged_file.h"

namespace dbf {

// The longest memo read or written: a length word beyond it is damage, never an allocation.
inline constexpr int64_t kMaxMemoLength = int64_t{64} << 20;

// A memo that reaches past its bounds (see TMemoFile::LoadMemo).
class EMemoDamaged : public EDbfError {
 public:
  using EDbfError::EDbfError;
};

class TMemoFile : public TPagedFile {
 public:
  // `requestedBlockSize`: the block size of a new file (0 when an existing file is opened).
  TMemoFile(std::string fileName, TableFormat format, int32_t requestedBlockSize);
  ~TMemoFile() override;

  // Opens the file with the access mode and auto-create flag set beforehand (those of the
  // table). A new file gets its header; a block size of 0 or not a multiple of 128 is
  // replaced by 512 and the header rewritten (not for FoxPro). Nothing when opened.
  void OpenMemoFile();
  // Releases the stream (writing a changed header) and the block buffer.
  void CloseMemoFile();
  bool Opened() const { return opened_; }

  // The memo whose first block is `block`: `dest` is emptied, then filled with its bytes.
  // Block numbers of 0 or less give an empty memo. A memo that reaches past its bounds (the
  // end of the file, kMaxMemoLength, and in the dBase IV form the next block that opens a
  // memo) raises EMemoDamaged, `dest` left empty: nothing of other memos is ever read as its
  // text, and memory stays bounded whatever the lengths say. A dBase III form memo without
  // its end mark ends with the file.
  void LoadMemo(int32_t block, std::string& dest);

  // Writes `source` as a memo and sets `block` to the first block to store in the record
  // (0 for an empty source, which writes nothing). `previousLength` is the length of the
  // memo as it was read (0 for a field that had none): when the new memo needs no more
  // blocks than that length filled, it is rewritten in place from `block`; otherwise it goes
  // to the end of the file.
  void SaveMemo(int32_t& block, int32_t previousLength, std::string_view source);

  int32_t BlockSize() const { return RecordSize(); }
  TableFormat Format() const { return format_; }

  // ---- The header and block forms, defined by the descendants ----

  // The block size the header gives.
  virtual int32_t BlockSizeFromHeader() const = 0;
  // The memo length from the first block in the buffer, or -1 when the block does not say.
  virtual int64_t MemoLengthFromBuffer(const uint8_t* block, int32_t bytesRead) const = 0;
  virtual int32_t NextFreeBlock() const = 0;
  virtual void SetNextFreeBlock(int32_t block) = 0;
  virtual void SetBlockSizeInHeader(int32_t size) = 0;
  // Bytes of the block header before a memo's data (8), or 0 for the dBase III form.
  virtual int32_t BlockHeaderSize() const = 0;
  // Terminator bytes (0x1A) after a memo's data: 2 for the dBase III form, else 0.
  virtual int32_t TerminatorLength() const = 0;
  // Writes the block header of a memo of `length` bytes into `block`.
  virtual void PutBlockHeader(uint8_t* block, int32_t length) const = 0;
  // True when each memo's first block begins with a mark of its own (the dBase IV form), so
  // that a memo running into the next one can be told.
  virtual bool MarksMemoStart() const { return false; }
  // True when any block size above 0 is the file's own (the FoxPro form); otherwise one of 0
  // or no multiple of 128 is replaced by 512 at open.
  virtual bool KeepsAnyBlockSize() const { return false; }

 private:
  // EDbfError when the header read at open is no memo header (see memo_file.cpp).
  void CheckHeader();
  [[noreturn]] void ReportDamage(int32_t block, const std::string& what) const;
  void LoadTerminated(int32_t block, std::string& dest);
  int32_t ReadBlock(int32_t block);
  // The first block of a memo that goes to the end of the file: the greatest of the header's
  // next free block (when it is not past the end of the file), the first block after the
  // 512-byte header and the first block after the end of the file.
  int32_t FirstFreeBlock();
  // True when the file's first used block holds a memo of the dBase IV form.
  bool HoldsDbaseIvMemos();

  TableFormat format_;
  int32_t requestedBlockSize_;
  std::vector<uint8_t> buffer_;  // block size + 2 bytes; the two extra bytes stay zero
  bool opened_ = false;
};

// The text a memo pointer field holds: the block number in `width` digits, zero-padded
// (block 5 in 10 bytes: "0000000005"; an empty memo: ten zeros).
std::string FormatMemoPointer(int32_t block, int width = 10);
// The block number a memo pointer field holds: blanks or 0 mean an empty memo (0); text that
// is no number reads as 0.
int32_t ParseMemoPointer(std::string_view field);

}  // namespace dbf
