// The user's regional settings as Windows reports them (GetLocaleInfoEx).
#include <windows.h>

#include <string>

#include "platform/system_primitives.h"

namespace platform::os {

std::string RegionalText(RegionalItem item) {
  const LCTYPE type = item == RegionalItem::kDecimalSeparator ? LOCALE_SDECIMAL : LOCALE_SSHORTDATE;
  wchar_t buf[80] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, 80) == 0) return "";
  std::string out;
  for (const wchar_t* p = buf; *p != 0; ++p) out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  return out;
}

}  // namespace platform::os
