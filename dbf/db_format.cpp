// Texts of field values: the general number format, day numbers and the short date format.
#include "dbf/db_format.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

namespace dbf {

namespace {

// Turns numbers, dates and date-times into text and back, with the date formats taken from one
// process-wide settings object at each call. Dates travel as day numbers in which 0001-01-01 is 1,
// and date-times as milliseconds on the same scale. Both rest on a pair of calendar conversions
// that count from 1970 and are shifted by a fixed offset. The parsers trim outer blanks, return
// false for bad text and leave the output untouched in that case.
TFormatSettings& Settings() {
  static TFormatSettings settings;
  return settings;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so a leap day falls at the very end
  // of the shifted year and disturbs no month start.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  // Subtracting 146096 before dividing a negative value makes the division round down, so the day
  // of the era stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, otherwise the last days of long spans would
  // slip into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

// DaysFromCivil(1, 1, 1) is -719162, so the offset is -719163 and 1970-01-01 becomes day number
// 719163.
const int64_t kDayOneOffset = DaysFromCivil(1, 1, 1) - 1;

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

const TFormatSettings& FormatSettings() { return Settings(); }
void SetFormatSettings(const TFormatSettings& settings) { Settings() = settings; }

// Rounds to 15 significant digits first, then places the separator by the exponent. 1234.5 becomes
// digits "12345" with exponent 3, so four digits go before the separator: "1234.5" when sep is a
// point.
std::string FormatGeneral(double value, char sep) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Catches negative zero too, which would otherwise come out as "-0".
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
  // The exponent is read after rounding, so a value that rounds up to the next power of ten gets
  // the right one.
  int exponent = std::stoi(sci.substr(epos + 1));
  std::string digits = sci.substr(0, 1) + sci.substr(2, epos - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = sign;
  // Outside this range the text takes the E form: 1e15 gives "1E15" and 0.00001 gives "1E-5",
  // while 0.0001 is still written out.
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
    // Trailing zeros were stripped above and those of the integer part must come back: 1200 has
    // digits "12" and gets "00" added.
    if (digits.size() <= int_len) {
      out += digits + std::string(int_len - digits.size(), '0');
    } else {
      out += digits.substr(0, int_len);
      out += sep;
      out += digits.substr(int_len);
    }
  } else {
    out += '0';
    out += sep;
    out += std::string(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string FormatGeneral(double value) {
  return FormatGeneral(value, FormatSettings().decimal_separator);
}

bool TryParseFloat(const std::string& text, char sep, double* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // Only the locale's separator is a decimal point; a "." elsewhere makes the text invalid.
  std::string normal;
  bool seen_sep = false;
  for (char c : t) {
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
  // from_chars takes no plus sign, so one is skipped here and a second one is refused.
  size_t start = 0;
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
  // The whole text must be consumed, so "12abc" fails, as does a number out of range.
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
  // Overflow of 64 bits and trailing characters both end here.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  *value = v;
  return true;
}

// Does no range check; dates from outside must pass IsValidDate first, as TryParseDate does.
int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day)) -
                              kDayOneOffset);
}

void DecodeDayNumber(int32_t day_number, int* year, int* month, int* day) {
  CivilFromDays(static_cast<int64_t>(day_number) + kDayOneOffset, year, month, day);
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDays[month - 1];
  // 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) max = 29;
  return day <= max;
}

int32_t Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string FormatDate(int32_t day_number) {
  int y, m, d;
  DecodeDayNumber(day_number, &y, &m, &d);
  const TFormatSettings& fs = FormatSettings();
  const std::string& f = fs.short_date_format;
  std::string out;
  // A run of one letter is handled as a unit, so "dd/MM/yyyy" yields two digits, two digits and
  // four.
  for (size_t i = 0; i < f.size();) {
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == f[i]) ++n;
    const char c = f[i];
    if (c == 'd') {
      out += Pad(d, n >= 2 ? 2 : 1);
    } else if (c == 'M') {
      out += Pad(m, n >= 2 ? 2 : 1);
    } else if (c == 'y') {
      out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
    } else if (c == '/') {
      // A slash in the format stands for the configured separator, the same one TryParseDate
      // splits at.
      out += std::string(n, fs.date_separator);
    } else {
      out += std::string(n, c);
    }
    i += n;
  }
  return out;
}

bool TryParseDate(const std::string& text, int32_t* day_number) {
  const TFormatSettings& fs = FormatSettings();
  std::string t = Trim(text);
  std::vector<int64_t> parts;
  size_t at = 0;
  while (true) {
    const size_t next = t.find(fs.date_separator, at);
    int64_t v;
    // An empty part, as in a text with two separators in a row, is no integer and fails the date.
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
  for (char c : fs.short_date_format)
    if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
  if (order.size() != 3) order = "dMy";
  int y = 0, m = 0, d = 0;
  // Without a year the current one is used, and the other two parts keep their order in the
  // format: "5/3" is 5 March under "dMy".
  if (parts.size() == 2) {
    int cy, cm, cd;
    DecodeDayNumber(Today(), &cy, &cm, &cd);
    y = cy;
    order.erase(order.find('y'), 1);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Capped before the narrowing to int, so a huge number cannot wrap into a valid one; 99999
    // fails IsValidDate in each position.
    const int v = static_cast<int>(parts[i] > 99999 ? 99999 : parts[i]);
    if (order[i] == 'd') d = v;
    if (order[i] == 'M') m = v;
    // Years below 100 belong to the 2000s: 24 becomes 2024 and 99 becomes 2099.
    if (order[i] == 'y') y = parts[i] < 100 && t.size() > 0 ? v + 2000 : v;
  }
  if (!IsValidDate(y, m, d)) return false;
  *day_number = DayNumber(y, m, d);
  return true;
}

std::string FormatDateTime(double ms) {
  const double kDay = 86400000.0;
  // floor, not truncation, keeps the time of day from going negative for values below zero.
  const int32_t day = static_cast<int32_t>(std::floor(ms / kDay));
  int64_t rest = static_cast<int64_t>(std::llround(ms - day * kDay)) / 1000;
  std::string out = FormatDate(day);
  // Midnight is shown as a bare date. For 176461000 ms the day is 2 and the rest 3661 seconds, so
  // the time reads 01:01:01.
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
    int64_t parts[3] = {0, 0, 0};
    size_t at = 0;
    // Parts left out stay 0: "14:30" is 52200 seconds. The <= lets a trailing colon reach
    // TryParseInteger, which refuses the empty part.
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
