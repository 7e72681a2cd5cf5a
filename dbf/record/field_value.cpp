// Field value conversion: text and binary field forms to and from in-memory values.
#include "dbf/record/field_value.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "dbf/base/coding.h"
#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"

namespace dbf {
namespace {

// Converts field values between their bytes in a record buffer and typed variables in memory. A
// read locates the field's bytes, checks the null bit, then picks the FoxPro binary forms, the
// big-endian dBase binary forms or text, by the field's letter; the requested kind decides what is
// stored. A false result means the field has no value, and a null destination only asks whether
// there is one. Writing goes the other way but refuses read-only forms and numbers or dates too
// wide for the field. Callers supply storage matching the kind, and for dkString room for the
// field's width plus a terminating NUL.
constexpr uint8_t kBlank = 0x20;
// Added to a signed 32-bit number so that its big-endian bytes sort in numeric order: -1 becomes
// 7FFFFFFF, 0 becomes 80000000 and 5 becomes 80000005.
constexpr int64_t kSignFlip = int64_t{1} << 31;

// The field's bytes inside the record; throws when the layout lies outside the buffer.
uint8_t* FieldBytes(const TDbfFieldDef& field, uint8_t* record, size_t recordSize) {
  // Negative values are refused before the casts below, which would turn them into huge unsigned
  // numbers.
  if (field.Offset() < 0 || field.Size() < 0) {
    ThrowOutOfRange(recordSize, static_cast<size_t>(field.Offset()), "field");
  }
  CheckRange(recordSize, static_cast<size_t>(field.Offset()), static_cast<size_t>(field.Size()),
             "field");
  return record + field.Offset();
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

uint64_t DecodeBig64(const uint8_t* p) {
  return (static_cast<uint64_t>(DecodeBig32(p)) << 32) | DecodeBig32(p + 4);
}

void EncodeBig64(uint8_t* p, uint64_t v) {
  EncodeBig32(p, static_cast<uint32_t>(v >> 32));
  EncodeBig32(p + 4, static_cast<uint32_t>(v));
}

double DoubleOfBits(uint64_t bits) {
  double d;
  // Copying the bytes reinterprets the bit pattern without the undefined behaviour of reading it
  // through a pointer of another type.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

uint64_t BitsOfDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Stores a number in the in-memory form of `kind`; other kinds store nothing.
void StoreInteger(DataKind kind, int64_t v, void* dst) {
  switch (kind) {
    case dkSmallInt:
    case dkBoolean:
      *static_cast<int16_t*>(dst) = static_cast<int16_t>(v);
      break;
    case dkWord:
      *static_cast<uint16_t*>(dst) = static_cast<uint16_t>(v);
      break;
    case dkInteger:
    case dkAutoInc:
    case dkDate:
      *static_cast<int32_t*>(dst) = static_cast<int32_t>(v);
      break;
    case dkLargeInt:
      *static_cast<int64_t*>(dst) = v;
      break;
    case dkFloat:
    case dkCurrency:
    case dkDateTime:
      *static_cast<double*>(dst) = static_cast<double>(v);
      break;
    default:
      break;
  }
}

void StoreDouble(DataKind kind, double v, void* dst) {
  switch (kind) {
    case dkFloat:
    case dkCurrency:
    case dkDateTime:
      *static_cast<double*>(dst) = v;
      break;
    default:
      // The limit lies just under 2^63 (about 9.22e18), since casting a double outside the int64
      // range is undefined. The fraction is cut off, so 2.9 stores 2; a value out of range leaves
      // the destination as it was.
      if (std::isfinite(v) && std::fabs(v) < 9.2e18)
        StoreInteger(kind, static_cast<int64_t>(v), dst);
      break;
  }
}

// The value of a source of `kind` as a whole number / a double.
int64_t SourceInteger(DataKind kind, const void* src) {
  switch (kind) {
    case dkSmallInt:
    case dkBoolean:
      return *static_cast<const int16_t*>(src);
    case dkWord:
      return *static_cast<const uint16_t*>(src);
    case dkInteger:
    case dkAutoInc:
    case dkDate:
      return *static_cast<const int32_t*>(src);
    case dkLargeInt:
      return *static_cast<const int64_t*>(src);
    case dkFloat:
    case dkCurrency:
    case dkDateTime: {
      const double d = *static_cast<const double*>(src);
      // Infinities, NaN and values beyond the int64 range count as 0; the rest lose their
      // fraction.
      return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : 0;
    }
    default:
      return 0;
  }
}

double SourceDouble(DataKind kind, const void* src) {
  switch (kind) {
    case dkFloat:
    case dkCurrency:
    case dkDateTime:
      return *static_cast<const double*>(src);
    default:
      return static_cast<double>(SourceInteger(kind, src));
  }
}

// A decimal integer with optional sign filling all of `t`.
bool ParseInteger(std::string_view t, int64_t& out) {
  // from_chars accepts a minus sign but no plus, so one leading plus is dropped first.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The end check refuses trailing characters, so "12a" is no number; an overflowing number is
  // refused through ec.
  return ec == std::errc() && end == t.data() + t.size();
}

// A decimal number with "." as decimal point (and an optional exponent) filling all of `t`.
bool ParseNumber(std::string_view t, double& out) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which the finite test turns away.
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

// One part of a date or time text: an integer, or 1 when it is not one.
int DatePart(std::string_view t, size_t from, size_t length) {
  // A part beyond the end of the text counts as 1, so a date of just "2024" reads as 1 January
  // 2024.
  if (from >= t.size()) return 1;
  std::string_view part = t.substr(from, length);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  int64_t v = 0;
  if (!ParseInteger(part, v) || v < -100000 || v > 100000) return 1;
  return static_cast<int>(v);
}

// A date field some writers leave as NUL bytes (with or without blanks): no date at all.
bool IsUnsetDate(const TDbfFieldDef& field, const uint8_t* s, size_t w) {
  if (field.NativeFieldType() != 'D') return false;
  bool nul = false;
  for (size_t i = 0; i < w; ++i) {
    if (s[i] == 0) {
      nul = true;
    } else if (s[i] != kBlank) {
      return false;
    }
  }
  // At least one NUL is needed here; a field of blanks alone is left to the trimming in ReadText,
  // which also finds no value.
  return nul;
}

bool ReadText(const TDbfFieldDef& field, DataKind kind, const uint8_t* s, size_t w, void* dst) {
  if (IsUnsetDate(field, s, w)) {
    if (dst && kind == dkString) static_cast<char*>(dst)[0] = '\0';
    return false;
  }
  size_t end = w;
  while (end > 0 && s[end - 1] == kBlank) --end;
  size_t begin = 0;
  // Text keeps its leading blanks, which may belong to the value; the other kinds drop them,
  // because right-aligned numbers have them as padding.
  if (kind != dkString) {
    while (begin < end && s[begin] == kBlank) ++begin;
  }
  // A logical field holding "?" has no value (not answered yet), as a blank one.
  if (field.NativeFieldType() == 'L' && begin < end && s[begin] == '?') end = begin;
  if (begin == end) {
    if (dst && kind == dkString) static_cast<char*>(dst)[0] = '\0';
    return false;
  }
  if (!dst) return true;
  std::string_view t(reinterpret_cast<const char*>(s) + begin, end - begin);
  switch (kind) {
    case dkString: {
      char* out = static_cast<char*>(dst);
      std::memcpy(out, t.data(), t.size());
      out[t.size()] = '\0';
      break;
    }
    case dkSmallInt:
    case dkInteger:
    case dkLargeInt: {
      int64_t v = 0;
      // Text that is not a whole number, or one too large for the requested kind, is stored as 0,
      // yet the result is still true because the field is not blank.
      if (!ParseInteger(t, v)) v = 0;
      if (kind == dkSmallInt && (v < INT16_MIN || v > INT16_MAX)) v = 0;
      if (kind == dkInteger && (v < INT32_MIN || v > INT32_MAX)) v = 0;
      StoreInteger(kind, v, dst);
      break;
    }
    case dkBoolean:
      // T and Y (either case) are true; F, N and anything else false. Writing stays T/F.
      *static_cast<int16_t*>(dst) =
          (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y') ? 1 : 0;
      break;
    case dkFloat:
    case dkCurrency: {
      double v = 0;
      if (!ParseNumber(t, v)) v = 0;
      *static_cast<double*>(dst) = v;
      break;
    }
    case dkDate:
    case dkDateTime: {
      const int y = DatePart(t, 0, 4), m = DatePart(t, 4, 2), d = DatePart(t, 6, 2);
      const bool valid = IsValidDate(y, m, d);
      // An impossible date such as 20230230 still counts as a value and is stored as the
      // invalid-date day, so callers can tell it from a blank field.
      const int32_t day = valid ? DayNumber(y, m, d) : kInvalidDateDay;
      if (kind == dkDate) {
        *static_cast<int32_t*>(dst) = day;
        break;
      }
      int64_t ms = int64_t{day} * kMillisecondsPerDay;
      // The time is read only when the field itself is a date-time; a plain date asked for as
      // dkDateTime gives midnight.
      if (field.FieldType() == dkDateTime && valid) {
        const int hh = DatePart(t, 8, 2), mm = DatePart(t, 10, 2), ss = DatePart(t, 12, 2);
        if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) {
          ms = int64_t{kInvalidDateDay} * kMillisecondsPerDay;
        } else {
          // Milliseconds since the start of the day: 013000 gives (1 * 60 + 30) * 60 * 1000 =
          // 5400000.
          ms += ((int64_t{hh} * 60 + mm) * 60 + ss) * 1000;
        }
      }
      *static_cast<double*>(dst) = static_cast<double>(ms);
      break;
    }
    default:
      break;  // nothing stored, but the field has a value
  }
  return true;
}

// ---- FoxPro forms ----

// The Julian day number of 1 January of year 1 is 1721426, day 1 of the day numbers.
constexpr int64_t kJulianDayOffset = 1721425;
// Currency is kept as a whole number of ten-thousandths: a stored 12345 reads as 1.2345.
constexpr double kCurrencyScale = 10000.0;

// Bit `bit` of the record's _NullFlags field.
bool NullFlagSet(const TDbfFieldDef& field, int32_t bit, const uint8_t* record, size_t recordSize) {
  // Offset 0 is the deletion flag's byte, so it stands for a table without null flags.
  if (bit < 0 || field.NullFlagsOffset() <= 0) return false;
  // Eight flags to a byte, lowest bit first: bit 10 is bit 2 of the second byte. A flag beyond the
  // end of the record counts as not set instead of throwing.
  const size_t at = static_cast<size_t>(field.NullFlagsOffset()) + static_cast<size_t>(bit / 8);
  return at < recordSize && (record[at] >> (bit % 8) & 1) != 0;
}

bool AllBlank(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != kBlank) return false;
  }
  return true;
}

// The length of a V or Q value: shorter than the field, it is in the field's last byte.
size_t VariableLength(const TDbfFieldDef& field, const uint8_t* s, size_t w, const uint8_t* record,
                      size_t recordSize) {
  if (w > 0 && NullFlagSet(field, field.VarLengthBit(), record, recordSize)) {
    // A 10-byte field whose last byte is 4 has a 4-byte value. The cap at w - 1 keeps a damaged
    // length, say 200, inside the field and off the length byte.
    return std::min<size_t>(s[w - 1], w - 1);
  }
  return w;
}

bool IsFoxProForm(const TDbfFieldDef& field) { return field.IsFoxProForm(); }

// A FoxPro form of `field` (IsFoxProForm), its w bytes at s.
bool ReadFoxProForm(const TDbfFieldDef& field, DataKind kind, const uint8_t* s, size_t w,
                    const uint8_t* record, size_t recordSize, void* dst) {
  const char letter = field.NativeFieldType();
  // A binary number asked for as text gives no text (as the other binary forms).
  if (dst && kind == dkString && letter != 'V' && letter != 'Q') static_cast<char*>(dst)[0] = '\0';
  switch (letter) {
    case 'I':
      if (w < 4) return false;
      if (dst) StoreInteger(kind, static_cast<int32_t>(DecodeFixed32(s)), dst);
      return true;
    case 'Y':
      if (w < 8) return false;
      if (dst) {
        StoreDouble(kind,
                    static_cast<double>(static_cast<int64_t>(DecodeFixed64(s))) / kCurrencyScale,
                    dst);
      }
      return true;
    case 'B':
      if (w < 8) return false;
      if (dst) StoreDouble(kind, DoubleOfBits(DecodeFixed64(s)), dst);
      return true;
    case 'T': {
      // Both zeros and blanks mark an empty date-time, so they are tested before the bytes are
      // decoded as numbers.
      if (w < 8 || AllZero(s, 8) || AllBlank(s, 8)) return false;
      const int64_t julian = static_cast<int32_t>(DecodeFixed32(s));
      const int64_t ms = static_cast<int32_t>(DecodeFixed32(s + 4));
      if (julian <= 0) return false;
      if (dst) {
        // Julian day 2451545, 1 January 2000, becomes day 730120.
        const int64_t day = julian - kJulianDayOffset;
        if (kind == dkDate) {
          StoreInteger(kind, day, dst);
        } else {
          StoreDouble(kind, static_cast<double>(day * kMillisecondsPerDay + ms), dst);
        }
      }
      return true;
    }
    case 'V':
    case 'Q': {
      const size_t n = VariableLength(field, s, w, record, recordSize);
      // Other kinds are parsed from the value's real length, so that the length byte and the
      // filler before it are not taken for text.
      if (kind != dkString) return ReadText(field, kind, s, n, dst);
      if (dst) {
        std::memcpy(dst, s, n);
        static_cast<char*>(dst)[n] = '\0';
      }
      // A value of length 0 is still a value; null was already ruled out by ReadFieldValue through
      // the null bit.
      return true;
    }
    default: {
      // A Visual FoxPro memo field: the block number, 0 for none.
      const uint32_t block = w >= 4 ? DecodeFixed32(s) : 0;
      // Block 0 means there is no memo, and a number above INT32_MAX would turn negative in a
      // dkInteger destination.
      if (block == 0 || block > INT32_MAX) return false;
      if (dst) StoreInteger(kind, block, dst);
      return true;
    }
  }
}

[[noreturn]] void ThrowDoesNotFit(const TDbfFieldDef& field, const std::string& value) {
  throw EDbfError("Value " + value + " does not fit in field \"" + field.FieldName() + "\" (" +
                  std::string(1, field.NativeFieldType() ? field.NativeFieldType() : '?') +
                  ", width " + std::to_string(field.Size()) + ").");
}

// Places `text` in the field: left-aligned with blanks after it, or right-aligned with
// blanks before it. Text wider than the field is refused.
void PlaceText(const TDbfFieldDef& field, const std::string& text, bool rightAligned, uint8_t* s,
               size_t w) {
  // Checked before anything is written, so a refused value leaves the record as it was.
  if (text.size() > w) ThrowDoesNotFit(field, text);
  const size_t pad = w - text.size();
  std::memset(s, kBlank, w);
  std::memcpy(s + (rightAligned ? pad : 0), text.data(), text.size());
}

std::string IntegerText(int64_t v, size_t w) {
  // Digits of |v|, left-padded with zeros to fill the width, a minus sign first.
  const bool negative = v < 0;
  // The sign is removed from the text instead of negating v, because the smallest int64 has no
  // positive counterpart.
  std::string digits = std::to_string(v);
  if (negative) digits.erase(0, 1);
  const size_t used = digits.size() + (negative ? 1 : 0);
  // -42 in width 5 uses 3 characters and gets two zeros: "-0042". A number too long for the width
  // comes back whole, for the caller to refuse.
  if (used < w) digits.insert(0, w - used, '0');
  return negative ? "-" + digits : digits;
}

// `v` with `precision` decimals, rounded half away from zero from its decimal text of 15
// significant digits: 41.625 gives 41.63, and 99.565 (held as 99.564999...) gives 99.57, as a
// person reading the figure expects. A value that rounds to zero is written without a sign.
std::string FixedText(double v, int32_t precision) {
  const int decimals = precision > 0 ? precision : 0;
  char sci[40];
  auto [sci_end, ec] =
      std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 14);
  // Longer than the 20 characters an N or F field may have, so PlaceText refuses it there.
  if (ec != std::errc()) return std::string(400, '9');
  // sci is "d.dddddddddddddde+XX": the 15 digits, then the power of ten of the first one.
  std::string digits(1, sci[0]);
  digits.append(sci + 2, 14);
  const char* e = std::find(sci, sci_end, 'e');
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), sci_end, exponent);

  // The result's digits without the point: |v| x 10^decimals, rounded to a whole number.
  const int keep = exponent + 1 + decimals;  // digits before the rounding position
  std::string whole;
  if (keep >= static_cast<int>(digits.size())) {
    whole = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
  } else {
    whole = keep > 0 ? digits.substr(0, static_cast<size_t>(keep)) : std::string("0");
    // With keep at 0 the first digit decides: 0.006 to 2 decimals rounds up to 0.01. A negative
    // keep means the value is below a tenth of the last place, so it stays 0.
    if (keep >= 0 && digits[static_cast<size_t>(keep)] >= '5') {
      size_t i = whole.size();
      while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
      // The carry ran through every digit: 9.996 to 2 decimals goes from "999" to "000" and then
      // "1000", which becomes 10.00.
      if (i == 0) {
        whole.insert(0, 1, '1');
      } else {
        ++whole[i - 1];
      }
    }
  }
  // Stops at the last character, so a zero value keeps one digit.
  const size_t first = std::min(whole.find_first_not_of('0'), whole.size() - 1);
  whole.erase(0, first);
  // Guarantees a digit before the point: "1" with 2 decimals becomes "001" and then 0.01.
  if (whole.size() <= static_cast<size_t>(decimals)) {
    whole.insert(0, static_cast<size_t>(decimals) + 1 - whole.size(), '0');
  }
  if (decimals > 0) whole.insert(whole.size() - static_cast<size_t>(decimals), 1, '.');
  const bool zero = whole.find_first_not_of("0.") == std::string::npos;
  return (v < 0 && !zero) ? "-" + whole : whole;
}

std::string DateText(const TDbfFieldDef& field, int64_t dayNumber) {
  CivilDate date;
  // The range is tested first because the cast to int32 could otherwise turn a far-off day number
  // into a plausible date.
  if (dayNumber < INT32_MIN || dayNumber > INT32_MAX ||
      !DateOfDayNumber(static_cast<int32_t>(dayNumber), date)) {
    throw EDbfError("Invalid date value " + std::to_string(dayNumber) + " for field \"" +
                    field.FieldName() + "\".");
  }
  if (date.year >= 0 && date.year <= 9999 && date.month >= 0 && date.month <= 99 && date.day >= 0 &&
      date.day <= 99) {
    const char text[8] = {
        static_cast<char>('0' + date.year / 1000),    static_cast<char>('0' + date.year / 100 % 10),
        static_cast<char>('0' + date.year / 10 % 10), static_cast<char>('0' + date.year % 10),
        static_cast<char>('0' + date.month / 10),     static_cast<char>('0' + date.month % 10),
        static_cast<char>('0' + date.day / 10),       static_cast<char>('0' + date.day % 10)};
    return std::string(text, sizeof text);
  }
  char buf[16];
  // The widths are minimums, so a year above 9999 gives more than 8 characters, which PlaceText
  // refuses in a D field.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", date.year, date.month, date.day);
  return buf;
}

}  // namespace

bool ReadFieldValue(const TDbfFieldDef& field, DataKind kind, const uint8_t* record,
                    size_t recordSize, void* destination) {
  if (!record) return false;
  // The const_cast only serves to share FieldBytes; nothing is written through the pointer.
  const uint8_t* s = FieldBytes(field, const_cast<uint8_t*>(record), recordSize);
  const size_t w = static_cast<size_t>(field.Size());
  // The null bit is tested before the contents, since the bytes of a null field may still look
  // like a value.
  if (NullFlagSet(field, field.NullBit(), record, recordSize)) {
    if (destination && kind == dkString) static_cast<char*>(destination)[0] = '\0';
    return false;
  }
  if (IsFoxProForm(field))
    return ReadFoxProForm(field, kind, s, w, record, recordSize, destination);
  switch (field.NativeFieldType()) {
    case 'I':
    case '+': {
      // Four zero bytes mean no value; a stored 0 is 80000000 and so stays distinct. The width
      // test matters because CutSize can leave a field narrower than its form.
      if (w < 4 || AllZero(s, 4)) return false;
      if (destination) {
        StoreInteger(kind, static_cast<int64_t>(DecodeBig32(s)) - kSignFlip, destination);
      }
      return true;
    }
    case '@': {
      if (w < 8 || AllZero(s, 8)) return false;
      if (destination) StoreDouble(kind, DoubleOfBits(DecodeBig64(s)), destination);
      return true;
    }
    case 'O': {
      if (w < 8 || AllZero(s, 8)) return false;
      if (destination) {
        uint64_t bits = DecodeBig64(s);
        // Undoes the sortable form: a clear top bit marks a negative number with all its bits
        // inverted, a set one a number stored with its sign reversed. BFF0000000000000 is -1.0 as
        // a double and reads as 1.0.
        double v = static_cast<int64_t>(bits) > 0 ? DoubleOfBits(~bits) : -DoubleOfBits(bits);
        StoreDouble(kind, v, destination);
      }
      return true;
    }
    default:
      return ReadText(field, kind, s, w, destination);
  }
}

void WriteFieldValue(const TDbfFieldDef& field, DataKind kind, const void* source, uint8_t* record,
                     size_t recordSize) {
  uint8_t* s = FieldBytes(field, record, recordSize);
  const size_t w = static_cast<size_t>(field.Size());
  // Comes before the test for a null source, so a read-only field cannot be blanked either.
  if (field.IsReadOnlyForm()) {
    throw EDbfError("Field \"" + field.FieldName() + "\" (type " +
                    std::string(1, field.NativeFieldType()) + ") can only be read.");
  }
  if (!source) {
    std::memset(s, kBlank, w);
    return;
  }
  switch (field.NativeFieldType()) {
    case 'I':
    case '+':
      if (w >= 4) {
        const uint64_t v = static_cast<uint64_t>(SourceInteger(kind, source));
        EncodeBig32(s, static_cast<uint32_t>(v + static_cast<uint64_t>(kSignFlip)));
      }
      return;
    case '@':
      if (w >= 8) EncodeBig64(s, BitsOfDouble(SourceDouble(kind, source)));
      return;
    case 'O':
      if (w >= 8) {
        const double v = SourceDouble(kind, source);
        // Makes the bytes sort in numeric order: negative numbers are inverted and get a clear top
        // bit, the others get a set one. Zero is stored as -0.0, so it does not look like the
        // all-zero empty field.
        EncodeBig64(s, v >= 0 ? BitsOfDouble(-v) : ~BitsOfDouble(v));
      }
      return;
    default:
      break;
  }
  switch (kind) {
    case dkString: {
      const char* text = static_cast<const char*>(source);
      // Stops at the field's width, so longer text is cut without an error, while numbers and
      // dates that do not fit throw.
      const size_t n = strnlen(text, w);
      std::memcpy(s, text, n);
      std::memset(s + n, kBlank, w - n);
      break;
    }
    case dkSmallInt:
    case dkInteger:
    case dkLargeInt: {
      const int64_t v = SourceInteger(kind, source);
      const std::string text = IntegerText(v, w);
      if (text.size() > w) ThrowDoesNotFit(field, std::to_string(v));
      // The text is exactly w characters here: IntegerText pads up to the width and the line above
      // refused longer ones.
      std::memcpy(s, text.data(), w);
      break;
    }
    case dkBoolean:
      PlaceText(field, *static_cast<const int16_t*>(source) != 0 ? "T" : "F", false, s, w);
      break;
    case dkFloat:
    case dkCurrency: {
      const double v = *static_cast<const double*>(source);
      if (!std::isfinite(v)) ThrowDoesNotFit(field, std::to_string(v));
      PlaceText(field, FixedText(v, field.Precision()), true, s, w);
      break;
    }
    case dkDate:
      PlaceText(field, DateText(field, *static_cast<const int32_t*>(source)), false, s, w);
      break;
    case dkDateTime: {
      const double v = *static_cast<const double*>(source);
      // The limit keeps the cast and the sums on -ms below within int64.
      if (!std::isfinite(v) || std::fabs(v) > 1e18) ThrowDoesNotFit(field, std::to_string(v));
      const int64_t ms = static_cast<int64_t>(std::floor(v));
      // Rounds down for negative times too, so the time of day is never negative: -1 ms gives day
      // -1 and 23:59:59, where plain division would give day 0.
      const int64_t day = ms >= 0 ? ms / kMillisecondsPerDay
                                  : -((-ms + kMillisecondsPerDay - 1) / kMillisecondsPerDay);
      const int64_t rest = (ms - day * kMillisecondsPerDay) / 1000;
      char time[16];
      std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(rest / 3600),
                    static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
      PlaceText(field, DateText(field, day) + time, false, s, w);
      break;
    }
    default:
      break;  // other kinds leave the field unchanged
  }
}

bool IsNullInRecord(const TDbfFieldDef& field, const uint8_t* record, size_t recordSize) {
  return record != nullptr && NullFlagSet(field, field.NullBit(), record, recordSize);
}

// Hands over the raw bytes with their length, so NULs and trailing blanks survive, unlike in a C
// string. A false result means null or no record; an empty value gives true with an empty string.
bool ReadVariableBytes(const TDbfFieldDef& field, const uint8_t* record, size_t recordSize,
                       std::string& out) {
  out.clear();
  if (!record) return false;
  const uint8_t* s = FieldBytes(field, const_cast<uint8_t*>(record), recordSize);
  if (NullFlagSet(field, field.NullBit(), record, recordSize)) return false;
  const size_t w = static_cast<size_t>(field.Size());
  out.assign(reinterpret_cast<const char*>(s), VariableLength(field, s, w, record, recordSize));
  return true;
}

void BlankRecord(const TDbfFieldDefs& fields, uint8_t* record, size_t recordSize) {
  // Also sets the deletion flag in byte 0 to a blank, which marks the record as not deleted.
  std::memset(record, kBlank, recordSize);
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef& field = fields.Item(i);
    const char letter = field.NativeFieldType();
    if (letter == '+' || letter == '@' || letter == 'I' || letter == 'O') {
      // The big-endian binary forms mark no value with zeros; blanks would decode as a number.
      std::memset(FieldBytes(field, record, recordSize), 0, static_cast<size_t>(field.Size()));
    }
    // Runs after the blanking so that the default wins. It copies Size() bytes, so the width must
    // still be the one SetDefaultValue sized its buffer for.
    if (field.HasDefault() && field.Size() > 0) {
      std::memcpy(FieldBytes(field, record, recordSize), field.DefaultValue(),
                  static_cast<size_t>(field.Size()));
    }
  }
}

}  // namespace dbf
