// The local clock and the computer name over the C library and <chrono>.
#include "platform/system_services.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

#include "platform/collation.h"

namespace platform {
namespace {

std::function<LocalDateTime()>& ClockHook() {
  static std::function<LocalDateTime()> hook;
  return hook;
}
std::function<std::string()>& NameHook() {
  static std::function<std::string()> hook;
  return hook;
}

}  // namespace

LocalDateTime LocalNow() {
  if (ClockHook()) return ClockHook()();
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string ComputerName() {
  if (NameHook()) return NameHook()();
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

void SetLocalClockForTesting(std::function<LocalDateTime()> clock) {
  ClockHook() = std::move(clock);
}
void SetComputerNameForTesting(std::function<std::string()> name) { NameHook() = std::move(name); }

uint32_t UserDefaultLcid() { return kUserDefaultLcid; }

}  // namespace platform
