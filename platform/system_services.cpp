// The local clock and the computer name with their test hooks; the system's own answers are
// os::ClockNow and os::MachineName.
#include "platform/system_services.h"

#include <utility>

#include "platform/system_primitives.h"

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
  return os::ClockNow();
}

std::string ComputerName() {
  if (NameHook()) return NameHook()();
  return os::MachineName();
}

void SetLocalClockForTesting(std::function<LocalDateTime()> clock) {
  ClockHook() = std::move(clock);
}
void SetComputerNameForTesting(std::function<std::string()> name) { NameHook() = std::move(name); }

}  // namespace platform
