// The user's regional settings: decimal separator and short date format.
//
// One process-wide object holds them; it starts as the French settings ("," and dd/MM/yyyy)
// and tests replace it (ScopedLocaleSettings) to run under other settings, such as ".".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct LocaleSettings {
  uint32_t lcid = 0x40C;
  char decimalSeparator = ',';
  // Pattern letters: d, dd (day), M, MM (month), yy, yyyy (year); other characters as they are.
  std::string shortDateFormat = "dd/MM/yyyy";

  static LocaleSettings French();
  static LocaleSettings English();  // "." and MM/dd/yyyy (0x409)
};

// The user's settings as the system reports them: French on POSIX, GetLocaleInfoEx on
// Windows. The settings in force start as these.
LocaleSettings SystemLocaleSettings();

// The settings in force.
const LocaleSettings& CurrentLocaleSettings();
void SetCurrentLocaleSettings(const LocaleSettings& settings);

// Formats a date with the short date format in force (for instance 05/03/2024).
std::string FormatShortDate(int year, int month, int day);

// Replaces the settings for its lifetime, then puts the previous ones back.
class ScopedLocaleSettings {
 public:
  explicit ScopedLocaleSettings(const LocaleSettings& settings);
  ~ScopedLocaleSettings();
  ScopedLocaleSettings(const ScopedLocaleSettings&) = delete;
  ScopedLocaleSettings& operator=(const ScopedLocaleSettings&) = delete;

 private:
  LocaleSettings saved_;
};

}  // namespace platform
