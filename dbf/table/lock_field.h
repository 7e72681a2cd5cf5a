// The lock-information field _DBASELOCK: who last locked a record, and when.
//
// A table may have a C field named _DBASELOCK, at least 8 bytes wide. Each time the record is
// locked for editing or appended, the field is filled:
//
//   OFFSET  SIZE       DESCRIPTION
//   0       2          change counter, 16-bit little-endian, one more than the bytes held
//   2       1          hour
//   3       1          minute
//   4       1          second
//   5       1          year - 1900
//   6       1          month
//   7       1          day
//   8       width - 8  blanks, overwritten from the start by the computer name (name length
//                      bytes: the smaller of width - 8 and the length of the computer name)
//
// The date and time are the local clock at the fill; the computer name is the process's
// (TDbfGlobals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dbf {

inline constexpr std::string_view kLockFieldName = "_DBASELOCK";

struct LockFieldInfo {
  int32_t offset = 0;  // in the record, from 1 (byte 0 is the deletion flag)
  int32_t width = 0;
  int32_t nameLength = 0;  // min(width - 8, length of the computer name)
};

// The lock field's placement for a field at `offset` with `width`, named after this machine.
LockFieldInfo MakeLockFieldInfo(int32_t offset, int32_t width);

// Fills the lock field in `record` (of `recordSize` bytes). A field narrower than 8 bytes or
// not inside the record is left alone.
void FillLockField(uint8_t* record, size_t recordSize, const LockFieldInfo& field);

}  // namespace dbf
