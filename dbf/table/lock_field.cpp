// Filling the _DBASELOCK field: counter, local time and date, computer name.
#include "dbf/table/lock_field.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/coding.h"
#include "dbf/base/dbf_globals.h"
#include "platform/system_services.h"

namespace dbf {

namespace {
constexpr int32_t kFixedPart = 2 + 6;  // counter, hour minute second year month day
}  // namespace

LockFieldInfo MakeLockFieldInfo(int32_t offset, int32_t width) {
  // A width below 8 gives room 0 instead of a negative name length. With width 20, 12 bytes
  // remain, so a 15-character computer name is cut to 12.
  const int32_t room = std::max(width - kFixedPart, 0);
  return LockFieldInfo{offset, width, std::min(room, TDbfGlobals::Instance().ComputerNameLength())};
}

void FillLockField(uint8_t* record, size_t recordSize, const LockFieldInfo& field) {
  // The sign of the offset is tested before the cast, which would turn a negative value into a
  // huge one.
  if (field.width < kFixedPart || field.offset < 0 ||
      static_cast<size_t>(field.offset) + static_cast<size_t>(field.width) > recordSize) {
    return;
  }
  uint8_t* p = record + field.offset;
  // The cast wraps the counter, so 65535 is followed by 0.
  EncodeFixed16(p, static_cast<uint16_t>(DecodeFixed16(p) + 1));
  const platform::LocalDateTime now = platform::LocalNow();
  p[2] = static_cast<uint8_t>(now.hour);
  p[3] = static_cast<uint8_t>(now.minute);
  p[4] = static_cast<uint8_t>(now.second);
  // One byte: 2024 is stored as 124, and 2155 is the last year that fits.
  p[5] = static_cast<uint8_t>(now.year - 1900);
  p[6] = static_cast<uint8_t>(now.month);
  p[7] = static_cast<uint8_t>(now.day);
  // Blanking the whole rest first keeps the tail of a longer, earlier name from showing behind a
  // shorter one.
  std::memset(p + kFixedPart, ' ', static_cast<size_t>(field.width - kFixedPart));
  const std::string& name = TDbfGlobals::Instance().ComputerName();
  // The stored length is capped again by the current name and the width, which bounds both the
  // read and the write of the copy.
  const size_t n = std::min({static_cast<size_t>(std::max(field.nameLength, 0)), name.size(),
                             static_cast<size_t>(field.width - kFixedPart)});
  std::memcpy(p + kFixedPart, name.data(), n);
}

}  // namespace dbf
