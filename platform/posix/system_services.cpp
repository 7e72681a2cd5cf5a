// The local clock, the computer name and the user's locale over the C library and <chrono>.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

#include "platform/collation.h"
#include "platform/system_primitives.h"

namespace platform {

namespace os {

LocalDateTime ClockNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string MachineName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace os

uint32_t UserDefaultLcid() { return kUserDefaultLcid; }

}  // namespace platform
