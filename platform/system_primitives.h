// The few calls each operating system makes for the portable code of platform/: written once
// in platform/posix/ and once in platform/win32/, the build picks one. For platform/ alone.
//
// Everything above these calls (the test hooks, the caches, the steps of a change and its
// undo, the messages) is the same code on every system, in platform/*.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_services.h"

namespace platform::os {

// ---- Clock, name, pause, regional settings ----

// The local date and time now, from the system's clock.
LocalDateTime ClockNow();

// The name of this machine as the system reports it, in UTF-8; empty when it cannot be had.
std::string MachineName();

// Waits `milliseconds` (nothing for 0 or less).
void Pause(int milliseconds);

// One of the user's regional settings as the system reports it: empty when the system says
// nothing (POSIX: the French settings stay).
enum class RegionalItem { kDecimalSeparator, kShortDateFormat };
std::string RegionalText(RegionalItem item);

}  // namespace platform::os
