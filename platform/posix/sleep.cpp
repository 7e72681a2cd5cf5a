// Millisecond pause on the standard library clock.
#include <chrono>
#include <thread>

#include "platform/system_primitives.h"

namespace platform::os {

void Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform::os
