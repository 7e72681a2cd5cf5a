// Millisecond pause with the Win32 Sleep.
#include "platform/sleep.h"

#include <windows.h>

#include <utility>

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
  Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
}

void SetSleepForTesting(std::function<void(int)> sleep) { SleepHook() = std::move(sleep); }

}  // namespace platform
