// The dBase and FoxPro forms of the memo file header and of a memo's first block.
#include "dbf/memo/dbase_memo_file.h"

#include "dbf/base/coding.h"

namespace dbf {

int32_t TDbaseMemoFile::BlockSizeFromHeader() const {
  // The size field at offset 20 is not consulted for dBase III: its blocks are 512 bytes whatever
  // the header holds there.
  if (Format() == tfDBase3) return 512;
  return DecodeFixed16(Header() + kBlockSizeOffset);
}

int64_t TDbaseMemoFile::MemoLengthFromBuffer(const uint8_t* block, int32_t bytesRead) const {
  // An answer of -1 makes LoadMemo look for the end mark instead, so a block without the signature
  // is read as terminated text.
  if (bytesRead < kBlockHeaderSize || DecodeFixed32(block) != kMemoSignature) return -1;
  const int64_t stated = DecodeFixed32(block + 4);
  // The stated length counts the 8 header bytes: 13 means 5 bytes of text, and a value below 8
  // gives an empty memo, not a negative length.
  return stated < kBlockHeaderSize ? 0 : stated - kBlockHeaderSize;
}

int32_t TDbaseMemoFile::NextFreeBlock() const {
  return static_cast<int32_t>(DecodeFixed32(Header() + kNextFreeOffset));
}

void TDbaseMemoFile::SetNextFreeBlock(int32_t block) {
  EncodeFixed32(Header() + kNextFreeOffset, static_cast<uint32_t>(block));
}

void TDbaseMemoFile::SetBlockSizeInHeader(int32_t size) {
  EncodeFixed16(Header() + kBlockSizeOffset, static_cast<uint16_t>(size));
}

int32_t TDbaseMemoFile::BlockHeaderSize() const {
  return Format() == tfDBase3 ? 0 : kBlockHeaderSize;
}

// SaveMemo counts these bytes in the blocks it needs: a 511-byte memo takes two blocks, with one
// mark ending the first and one opening the second.
int32_t TDbaseMemoFile::TerminatorLength() const { return Format() == tfDBase3 ? 2 : 0; }

void TDbaseMemoFile::PutBlockHeader(uint8_t* block, int32_t length) const {
  EncodeFixed32(block, kMemoSignature);
  EncodeFixed32(block + 4, static_cast<uint32_t>(length) + kBlockHeaderSize);
}

int32_t TFoxProMemoFile::BlockSizeFromHeader() const { return (Header()[6] << 8) | Header()[7]; }

int64_t TFoxProMemoFile::MemoLengthFromBuffer(const uint8_t* block, int32_t bytesRead) const {
  if (bytesRead < 8) return -1;
  // Here the stored length is the text alone, so nothing is subtracted: 5 means 5 bytes.
  return DecodeBig32(block + 4);
}

int32_t TFoxProMemoFile::NextFreeBlock() const {
  return static_cast<int32_t>(DecodeBig32(Header()));
}

void TFoxProMemoFile::SetNextFreeBlock(int32_t block) {
  EncodeBig32(Header(), static_cast<uint32_t>(block));
}

void TFoxProMemoFile::SetBlockSizeInHeader(int32_t size) {
  Header()[6] = static_cast<uint8_t>(size >> 8);
  Header()[7] = static_cast<uint8_t>(size);
}

void TFoxProMemoFile::PutBlockHeader(uint8_t* block, int32_t length) const {
  EncodeBig32(block, 1);
  EncodeBig32(block + 4, static_cast<uint32_t>(length));
}

}  // namespace dbf
