// Texts of field values: the general number format, day numbers and the short date format.
#include "dbf/recordset/db_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/locale_settings.h"
#include "platform/system_services.h"

namespace dbf {

namespace {

// Strips blanks only, so a tab or line break stays and makes the parsers refuse the text. A string
// of blanks comes back empty, because the second loop stops where the first one ended.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Pads on the left with zeros and never cuts: 7 at width 2 gives "07", while 123 at width 2 stays
// "123".
std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

char DecimalSeparator() { return platform::CurrentLocaleSettings().decimalSeparator; }

// The separator between the parts of a short date: the first character of the format that
// is not a pattern letter.
char DateSeparator(const std::string& format) {
  for (char c : format)
    if (c != 'd' && c != 'M' && c != 'y') return c;
  // Reached when the format is empty or holds pattern letters only.
  return '/';
}

// Takes the significant digits and the exponent from a scientific rendering, then places the
// separator itself, so the result does not depend on the C locale. With a comma as separator,
// 1234.5 gives "1234,5" and 1e15 gives "1E15".
std::string FormatGeneral(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Covers negative zero too, which would otherwise keep its sign.
  if (value == 0) return "0";
  char buf[64];
  // d.dddddddddddddde±x: 15 significant digits, rounded.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto epos = sci.find('e');
  int exponent = std::stoi(sci.substr(epos + 1));
  // Joins the leading digit to those after the point: "1.23450000000000e+03" becomes
  // "123450000000000", then "12345" once the trailing zeros are dropped. The fixed notation below
  // relies on digits holding no point.
  std::string digits = sci.substr(0, 1) + sci.substr(2, epos - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = sign;
  // Fixed notation is kept for exponents -4 to 14, so an integer part never needs more digits than
  // the 15 available. 0.0001 stays fixed, 0.00001 becomes "1E-5".
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= 0) {
    const size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      // The zeros trimmed above belong to the integer part here and are put back: 1200 has digits
      // "12" and exponent 3, so two zeros are added.
      out += digits + std::string(int_len - digits.size(), '0');
    } else {
      out += digits.substr(0, int_len);
      out += sep;
      out += digits.substr(int_len);
    }
  } else {
    out += '0';
    out += sep;
    // The leading digit stands at position -exponent after the separator, so one zero fewer
    // precedes it: 0.00012 has exponent -4 and gets three zeros before "12".
    out += std::string(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string FormatGeneral(double value) { return FormatGeneral(value, DecimalSeparator()); }

// Returns false on refused text and leaves the target untouched; it is written only after every
// check has passed.
bool TryParseFloat(const std::string& text, char sep, double* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // Only the locale's separator is a decimal point; a "." elsewhere makes the text invalid.
  std::string normal;
  bool seen_sep = false;
  for (char c : t) {
    // Tested before the "." case, so a locale whose separator is itself "." still parses.
    if (c == sep) {
      if (seen_sep) return false;
      seen_sep = true;
      normal += '.';
    } else if (c == '.') {
      return false;
    } else {
      normal += c;
    }
  }
  size_t start = 0;
  // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (normal[0] == '+') start = 1;
  if (start < normal.size() && normal[start] == '+') return false;
  const char* first = normal.data() + start;
  const char* last = normal.data() + normal.size();
  if (first == last) return false;
  // from_chars accepts no hexadecimal and no "inf"/"nan" in general format with digits first.
  if (!(std::isdigit(static_cast<unsigned char>(*first)) || *first == '-' || *first == '.'))
    return false;
  double v = 0;
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  // Refuses values out of range for a double as well as leftover characters, as in "12abc".
  if (res.ec != std::errc() || res.ptr != last) return false;
  // "inf" and "nan" spelled after a sign are not numbers here.
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool TryParseInteger(const std::string& text, int64_t* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  size_t start = t[0] == '+' ? 1 : 0;
  if (start < t.size() && t[start] == '+') return false;
  int64_t v = 0;
  auto res = std::from_chars(t.data() + start, t.data() + t.size(), v, 10);
  // A number beyond 64 bits fails through ec, and trailing characters fail through ptr.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  *value = v;
  return true;
}

int32_t Today() {
  const platform::LocalDateTime now = platform::LocalNow();
  return DayNumber(now.year, now.month, now.day);
}

std::string FormatDate(int32_t day_number) {
  CivilDate date;
  if (!DateOfDayNumber(day_number, date)) return {};
  return platform::FormatShortDate(date.year, date.month, date.day);
}

bool TryParseDate(const std::string& text, int32_t* day_number) {
  const std::string& format = platform::CurrentLocaleSettings().shortDateFormat;
  const char separator = DateSeparator(format);
  std::string t = Trim(text);
  std::vector<int64_t> parts;
  size_t at = 0;
  while (true) {
    const size_t next = t.find(separator, at);
    int64_t v;
    // An empty piece is refused by TryParseInteger, so "12//2024" fails; blanks around a piece are
    // tolerated.
    if (!TryParseInteger(t.substr(at, next == std::string::npos ? next : next - at), &v))
      return false;
    if (v < 0) return false;
    parts.push_back(v);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  // The order of day, month and year follows the short date format.
  std::string order;
  // Keeps the first occurrence of each pattern letter: "yyyy-MM-dd" gives "yMd".
  for (char c : format)
    if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
  if (order.size() != 3) order = "dMy";
  int y = 0, m = 0, d = 0;
  if (parts.size() == 2) {
    CivilDate today;
    DateOfDayNumber(Today(), today);
    y = today.year;
    // Without a year the remaining letters still line up with the two pieces: "dMy" becomes "dM",
    // and "31/12" is read in the current year.
    order.erase(order.find('y'), 1);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Caps the value before narrowing to int, so a huge number cannot wrap round into a plausible
    // day, month or year.
    const int v = static_cast<int>(parts[i] > 99999 ? 99999 : parts[i]);
    if (order[i] == 'd') d = v;
    if (order[i] == 'M') m = v;
    // The test is on the value, not on the digits typed: 99 becomes 2099, and so does "0099".
    // TryParseUserDate decides by length and uses a sliding window instead.
    if (order[i] == 'y') y = parts[i] < 100 && t.size() > 0 ? v + 2000 : v;
  }
  if (!IsValidDate(y, m, d)) return false;
  *day_number = DayNumber(y, m, d);
  return true;
}

int WindowedYear(int two_digit_year, int this_year) {
  const int last = this_year + 49;
  // Picks the year ending in the two digits within this_year - 50 to this_year + 49. With
  // this_year 2025, last is 2074: 74 gives 2074 and 75 gives 2074 - 99 = 1975. The added 100 keeps
  // the remainder non-negative.
  int year = last - ((last - two_digit_year) % 100 + 100) % 100;
  return year;
}

bool TryParseUserDate(const std::string& text, int32_t* day_number) {
  const std::string& format = platform::CurrentLocaleSettings().shortDateFormat;
  const char separator = DateSeparator(format);
  const std::string t = Trim(text);
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t next = t.find(separator, at);
    parts.push_back(t.substr(at, next == std::string::npos ? next : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  std::string order;
  for (char c : format)
    if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
  if (order.size() != 3) order = "dMy";
  const platform::LocalDateTime now = platform::LocalNow();
  if (parts.size() == 2) order.erase(order.find('y'), 1);
  int y = now.year, m = 0, d = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    // Digits only, with no sign or inner blanks, and five at most, so the stoi below can neither
    // throw nor overflow.
    if (p.empty() || p.size() > 5 ||
        !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    const int v = std::stoi(p);
    if (order[i] == 'd') d = v;
    if (order[i] == 'M') m = v;
    // One or two typed digits go through the window; "0024" has four and is taken as the year 24.
    if (order[i] == 'y') y = p.size() <= 2 ? WindowedYear(v, now.year) : v;
  }
  if (!IsValidDate(y, m, d)) return false;
  *day_number = DayNumber(y, m, d);
  return true;
}

std::string FormatDateTime(double ms) {
  const double kDay = 86400000.0;
  // A stored value that is no number or lies beyond any day of the calendar has no text.
  if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return std::string();
  // floor rather than truncation keeps the time of day positive before day zero: -1000 ms is day
  // -1 at 23:59:59. The bound above keeps the quotient within int32_t.
  const int32_t day = static_cast<int32_t>(std::floor(ms / kDay));
  int64_t rest = static_cast<int64_t>(std::llround(ms - day * kDay)) / 1000;
  std::string out = FormatDate(day);
  // Midnight is written as the date alone, which TryParseDateTime reads back as midnight.
  if (rest != 0) {
    out += ' ' + Pad(static_cast<int>(rest / 3600), 2) + ':' +
           Pad(static_cast<int>(rest / 60 % 60), 2) + ':' + Pad(static_cast<int>(rest % 60), 2);
  }
  return out;
}

bool TryParseDateTime(const std::string& text, double* ms) {
  std::string t = Trim(text);
  const auto space = t.find(' ');
  int32_t day;
  if (!TryParseDate(t.substr(0, space), &day)) return false;
  int64_t seconds = 0;
  if (space != std::string::npos) {
    std::string time = Trim(t.substr(space + 1));
    // Parts left out stay zero, so "8" is 08:00:00 and "8:30" has no seconds.
    int64_t parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3 && at <= time.size(); ++i) {
      const size_t next = time.find(':', at);
      if (!TryParseInteger(time.substr(at, next == std::string::npos ? next : next - at),
                           &parts[i]))
        return false;
      if (next == std::string::npos) break;
      at = next + 1;
    }
    if (parts[0] < 0 || parts[0] > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 ||
        parts[2] > 59)
      return false;
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  }
  *ms = static_cast<double>(day) * 86400000.0 + static_cast<double>(seconds) * 1000.0;
  return true;
}

}  // namespace dbf
