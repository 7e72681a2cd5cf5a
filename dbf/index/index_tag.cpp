// Reading and writing the fields of one tag descriptor.
#include "dbf/index/index_tag.h"

#include <cstring>

#include "dbf/base/coding.h"

namespace dbf {

// Every accessor works straight on the buffer given to SetTag, so a setter changes the header
// bytes in memory and writes nothing to disk. SetTag must come first, since data_ starts as null.
// The block number and the name start at the same offsets in both descriptor forms; the
// single-byte fields follow the name, at distances from FlagsOffset().
int32_t TIndexTag::HeaderBlock() const { return static_cast<int32_t>(DecodeFixed32(data_)); }

std::string TIndexTag::Name() const {
  const char* name = reinterpret_cast<const char*>(data_ + 4);
  // Bounds a name without a NUL: in a 32-byte descriptor it ends after bytes 4 to 14, before the
  // key format at 15.
  const int room = NameLength() + 1;
  size_t length = 0;
  while (static_cast<int>(length) < room && name[length] != '\0') ++length;
  return std::string(name, length);
}

uint8_t TIndexTag::KeyFormat() const { return data_[FlagsOffset()]; }
uint8_t TIndexTag::LinkByte1() const { return data_[FlagsOffset() + 1]; }
uint8_t TIndexTag::LinkByte2() const { return data_[FlagsOffset() + 2]; }
uint8_t TIndexTag::LinkByte3() const { return data_[FlagsOffset() + 3]; }
uint8_t TIndexTag::ConstantByte() const { return data_[FlagsOffset() + 4]; }
uint8_t TIndexTag::KeyType() const { return data_[FlagsOffset() + 5]; }

void TIndexTag::SetHeaderBlock(int32_t block) {
  EncodeFixed32(data_, static_cast<uint32_t>(block));
}

void TIndexTag::SetName(const std::string& name) {
  // Longer names are cut so that the NUL stays inside the name field.
  const size_t length = std::min(name.size(), static_cast<size_t>(NameLength()));
  std::memcpy(data_ + 4, name.data(), length);
  data_[4 + length] = 0;
}

void TIndexTag::SetKeyFormat(uint8_t v) { data_[FlagsOffset()] = v; }
void TIndexTag::SetLinkByte1(uint8_t v) { data_[FlagsOffset() + 1] = v; }
void TIndexTag::SetLinkByte2(uint8_t v) { data_[FlagsOffset() + 2] = v; }
void TIndexTag::SetLinkByte3(uint8_t v) { data_[FlagsOffset() + 3] = v; }
void TIndexTag::SetConstantByte(uint8_t v) { data_[FlagsOffset() + 4] = v; }
void TIndexTag::SetKeyType(uint8_t v) { data_[FlagsOffset() + 5] = v; }

}  // namespace dbf
