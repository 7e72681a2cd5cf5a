// Millisecond pause, used by lock waits and read retries.
#pragma once

namespace platform {

void SleepMilliseconds(int milliseconds);

}  // namespace platform
