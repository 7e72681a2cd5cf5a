// Millisecond pause with the Win32 Sleep.
#include <windows.h>

#include "platform/system_primitives.h"

namespace platform::os {

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace platform::os
