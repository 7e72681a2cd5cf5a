// Millisecond pause, used by lock waits and read retries (replaceable for tests).
#pragma once

#include <functional>

namespace platform {

void SleepMilliseconds(int milliseconds);

// Test hook: every pause goes to `sleep` instead; an empty function puts the real one back.
void SetSleepForTesting(std::function<void(int)> sleep);

}  // namespace platform
