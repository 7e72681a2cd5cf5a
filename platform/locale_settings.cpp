// The process-wide regional settings object, the user's settings as the system reports them
// (os::RegionalText) and the short date formatting.
#include "platform/locale_settings.h"

#include <cstdio>

#include "platform/collation.h"
#include "platform/system_primitives.h"

namespace platform {
namespace {

// Holds one settings object for the whole process, fills it from the system on first use and
// formats dates by it. Current builds the object once by calling SystemLocaleSettings, and the
// getter, the setter, FormatShortDate and ScopedLocaleSettings all work on that same object. A
// replaced setting therefore shows in the next date formatted.
LocaleSettings& Current() {
  static LocaleSettings settings = SystemLocaleSettings();
  return settings;
}

std::string Digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

}  // namespace

LocaleSettings LocaleSettings::French() { return LocaleSettings{0x40C, ',', "dd/MM/yyyy"}; }
LocaleSettings LocaleSettings::English() { return LocaleSettings{0x409, '.', "MM/dd/yyyy"}; }

// The French settings, with what the system says of its own in their place.
LocaleSettings SystemLocaleSettings() {
  LocaleSettings settings = LocaleSettings::French();
  settings.lcid = UserDefaultLcid();
  const std::string decimal = os::RegionalText(os::RegionalItem::kDecimalSeparator);
  // The field holds a single char, so an empty or longer text leaves the French comma in place.
  if (decimal.size() == 1) settings.decimalSeparator = decimal[0];
  const std::string date = os::RegionalText(os::RegionalItem::kShortDateFormat);
  if (!date.empty()) settings.shortDateFormat = date;
  return settings;
}

const LocaleSettings& CurrentLocaleSettings() { return Current(); }
void SetCurrentLocaleSettings(const LocaleSettings& settings) { Current() = settings; }

std::string FormatShortDate(int year, int month, int day) {
  const std::string& f = Current().shortDateFormat;
  std::string out;
  size_t i = 0;
  // Each pass takes one run of equal characters: "d/M/yy" for 5 March 2024 gives "5", "/", "3",
  // "/", "24".
  while (i < f.size()) {
    const char c = f[i];
    size_t run = 1;
    while (i + run < f.size() && f[i + run] == c) ++run;
    if (c == 'd' || c == 'M') {
      out += Digits(c == 'd' ? day : month, run >= 2 ? 2 : 1);
    } else if (c == 'y') {
      out += run >= 3 ? Digits(year, 4) : Digits(year % 100, 2);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

// saved_ is copied in the initializer list, before the body overwrites the settings in force.
// Nested scopes then unwind in reverse order.
ScopedLocaleSettings::ScopedLocaleSettings(const LocaleSettings& settings)
    : saved_(CurrentLocaleSettings()) {
  SetCurrentLocaleSettings(settings);
}

ScopedLocaleSettings::~ScopedLocaleSettings() { SetCurrentLocaleSettings(saved_); }

}  // namespace platform
