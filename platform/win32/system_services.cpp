// The local clock, the computer name and the user's locale from the Win32 API.
#include <windows.h>

#include "platform/collation.h"
#include "platform/system_primitives.h"

namespace platform {

namespace os {

LocalDateTime ClockNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return LocalDateTime{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                       st.wMinute, st.wSecond, st.wMilliseconds};
}

// The NetBIOS name, in UTF-8 as on the other systems.
std::string MachineName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buf, &size)) return "";
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(size), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace os

uint32_t UserDefaultLcid() { return static_cast<uint32_t>(GetUserDefaultLCID()); }

}  // namespace platform
