// Millisecond pause with its test hook; the system's own pause is os::Pause.
#include "platform/sleep.h"

#include <utility>

#include "platform/system_primitives.h"

namespace platform {
namespace {

std::function<void(int)>& SleepHook() {
  static std::function<void(int)> hook;
  return hook;
}

}  // namespace

void SleepMilliseconds(int milliseconds) {
  if (SleepHook()) {
    SleepHook()(milliseconds);
    return;
  }
  os::Pause(milliseconds);
}

void SetSleepForTesting(std::function<void(int)> sleep) { SleepHook() = std::move(sleep); }

}  // namespace platform
