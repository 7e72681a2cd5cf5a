// TDbaseMemoFile (".dbt", dBase III and IV) and TFoxProMemoFile (".fpt"): the header and
// block forms of the memo file.
//
// dBase memo file header, block 0 (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     next free block: the first block after the last used one
//   4       12    not interpreted; zero in a new file
//   16      1     version: set to 3 in memory when a dBase III table's memo file is opened
//   17      3     not interpreted
//   20      2     block size in bytes (dBase III tables always use 512)
//   22      490   not interpreted; zero in a new file
//
// First block of a dBase IV memo of L bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     0x0008FFFF (bytes FF FF 08 00)
//   4       4     L + 8
//   8       L     the memo's bytes, running on through the following blocks; blanks after
//
// The FoxPro form: next free block big-endian at offset 0, block size big-endian at offset 6
// (2 bytes); a memo's block starts with its type (1 for text) and its data length, both
// 32-bit big-endian.
#pragma once

#include "dbf/memo/memo_file.h"

namespace dbf {

class TDbaseMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;

  static constexpr uint32_t kMemoSignature = 0x0008FFFF;
  static constexpr int32_t kNextFreeOffset = 0;
  static constexpr int32_t kVersionOffset = 16;
  static constexpr int32_t kBlockSizeOffset = 20;
  static constexpr int32_t kBlockHeaderSize = 4 + 4;  // signature, length + 8

  int32_t BlockSizeFromHeader() const override;
  int64_t MemoLengthFromBuffer(const uint8_t* block, int32_t bytesRead) const override;
  int32_t NextFreeBlock() const override;
  void SetNextFreeBlock(int32_t block) override;
  void SetBlockSizeInHeader(int32_t size) override;
  int32_t BlockHeaderSize() const override;
  int32_t TerminatorLength() const override;
  void PutBlockHeader(uint8_t* block, int32_t length) const override;
  bool MarksMemoStart() const override { return Format() != tfDBase3; }
};

class TFoxProMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;

  int32_t BlockSizeFromHeader() const override;
  int64_t MemoLengthFromBuffer(const uint8_t* block, int32_t bytesRead) const override;
  int32_t NextFreeBlock() const override;
  void SetNextFreeBlock(int32_t block) override;
  void SetBlockSizeInHeader(int32_t size) override;
  int32_t BlockHeaderSize() const override { return 8; }
  bool KeepsAnyBlockSize() const override { return true; }
  int32_t TerminatorLength() const override { return 0; }
  void PutBlockHeader(uint8_t* block, int32_t length) const override;
};

}  // namespace dbf
