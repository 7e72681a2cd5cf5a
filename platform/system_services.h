// The local clock and the computer name, each replaceable for tests (the millisecond sleep
// is platform/sleep.h).
#pragma once

#include <functional>
#include <string>

namespace platform {

struct LocalDateTime {
  int year = 0;    // e.g. 2024
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
  int millisecond = 0;
};

// The local date and time now.
LocalDateTime LocalNow();

// The name of this machine as the system reports it (empty when it cannot be had).
std::string ComputerName();

// Test hooks: replace the clock or the computer name; an empty function puts the system's
// own back.
void SetLocalClockForTesting(std::function<LocalDateTime()> clock);
void SetComputerNameForTesting(std::function<std::string()> name);

}  // namespace platform
