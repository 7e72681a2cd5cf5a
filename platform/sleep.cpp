// Millisecond pause on the standard library clock.
#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace platform {

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
