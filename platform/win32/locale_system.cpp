// The user's regional settings as Windows reports them (GetLocaleInfoEx).
#include <windows.h>

#include <string>

#include "platform/locale_settings.h"

namespace platform {
namespace {

std::string LocaleText(LCTYPE type) {
  wchar_t buf[80] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, 80) == 0) return "";
  std::string out;
  for (const wchar_t* p = buf; *p != 0; ++p) out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  return out;
}

}  // namespace

LocaleSettings SystemLocaleSettings() {
  LocaleSettings settings = LocaleSettings::French();
  settings.lcid = static_cast<uint32_t>(GetUserDefaultLCID());
  const std::string decimal = LocaleText(LOCALE_SDECIMAL);
  if (decimal.size() == 1) settings.decimalSeparator = decimal[0];
  const std::string date = LocaleText(LOCALE_SSHORTDATE);
  if (!date.empty()) settings.shortDateFormat = date;
  return settings;
}

}  // namespace platform
