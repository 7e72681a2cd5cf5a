// Millisecond pause on the standard library clock.
#include "platform/sleep.h"

#include <chrono>
#include <thread>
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
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepForTesting(std::function<void(int)> sleep) { SleepHook() = std::move(sleep); }

}  // namespace platform
