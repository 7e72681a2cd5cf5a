// Packed decimal and double key encodings, and the byte-level key comparisons.
#include "dbf/index/index_key.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/base/coding.h"

namespace dbf {
namespace {

// Turns numbers into fixed-size index keys and orders two stored keys without needing the tree
// around them. Both packed encoders reduce their input to a sign, a digit string and a power of
// ten, and hand these to one writer, so integers and floats share a layout and can be compared
// with each other. Double keys are plain bit copies, which have to be decoded before they are
// compared. Nothing here keeps state; callers supply buffers of the full key size.
constexpr int kExponentBias = 0x34;
// Byte 0 holds E + 0x34 in one unsigned byte.
constexpr int kMinExponent = -kExponentBias;
constexpr int kMaxExponent = 255 - kExponentBias;
constexpr uint8_t kNegativeBit = 0x80;

void WriteZero(uint8_t* out) {
  std::memset(out, 0, kPackedKeySize);
  out[0] = kExponentBias;
  out[1] = 0x01;
}

// digits: decimal digits, first not '0'; value = 0.digits x 10^exponent.
void WritePacked(bool negative, std::string digits, int exponent, uint8_t* out) {
  if (digits.empty()) {
    WriteZero(out);
    return;
  }
  // Only integers get here with too many digits: 1234567890123456 becomes 123456789012346 and the
  // exponent stays 16.
  if (static_cast<int>(digits.size()) > kPackedMaxDigits) {
    // Round half up to the digits a key can hold.
    bool carry = digits[kPackedMaxDigits] >= '5';
    digits.resize(kPackedMaxDigits);
    for (int i = kPackedMaxDigits - 1; carry && i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        carry = false;
      }
    }
    // A carry is left only when every kept digit was 9. They are all 0 by now, so a leading 1 goes
    // in front, the last 0 drops off and the exponent grows by one.
    if (carry) {
      digits.insert(digits.begin(), '1');
      digits.resize(kPackedMaxDigits);
      ++exponent;
    }
  }
  // Clamping keeps byte 0 from wrapping round, which would misplace the key; the digits stay as
  // they are.
  if (exponent < kMinExponent) exponent = kMinExponent;
  if (exponent > kMaxExponent) exponent = kMaxExponent;
  std::memset(out, 0, kPackedKeySize);
  out[0] = static_cast<uint8_t>(exponent + kExponentBias);
  out[1] = static_cast<uint8_t>(digits.size() * 8 + 1);
  if (negative) out[1] |= kNegativeBit;
  for (size_t i = 0; i < digits.size(); ++i) {
    const uint8_t d = static_cast<uint8_t>(digits[i] - '0');
    // The nibbles are ORed in, so this relies on the buffer having been cleared above.
    out[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
}

bool IsPackedZero(const uint8_t* key) { return key[0] == kExponentBias && key[1] == 0x01; }

}  // namespace

void EncodePackedInteger(int64_t value, uint8_t* out) {
  if (value == 0) {
    WriteZero(out);
    return;
  }
  const bool negative = value < 0;
  // Magnitude as unsigned, so that the most negative value has one too.
  const uint64_t magnitude = negative ? static_cast<uint64_t>(0) - static_cast<uint64_t>(value)
                                      : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const int exponent = static_cast<int>(digits.size());
  WritePacked(negative, std::move(digits), exponent, out);
}

void EncodePackedFloat(double value, uint8_t* out) {
  // Negative zero and NaN both take the single zero form, so neither carries a sign bit.
  if (value == 0.0 || std::isnan(value)) {
    WriteZero(out);
    return;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    WritePacked(negative, std::string(kPackedMaxDigits, '9'), kMaxExponent, out);
    return;
  }
  // d.dddddddddddddde+XX: 15 significant digits, rounded by the C library.
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", kPackedMaxDigits - 1, std::fabs(value));
  std::string digits;
  const char* p = text;
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  // The text has one digit before the point and the key has none, hence the + 1: 1234.5 prints
  // with e+03, giving 0.12345 x 10^4 and the bytes 38 29 12 34 50.
  const int exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  WritePacked(negative, std::move(digits), exponent, out);
}

void EncodeDoubleKey(double value, uint8_t* out) {
  EncodeFixed64(out, std::bit_cast<uint64_t>(value));
}

double DecodeDoubleKey(const uint8_t* key) { return std::bit_cast<double>(DecodeFixed64(key)); }

double DecodePackedKey(const uint8_t* key) {
  if (IsPackedZero(key)) return 0.0;
  const int digits = std::min((key[1] & 0x7F) / 8, 16);
  std::string text = "0.";
  for (int i = 0; i < digits; ++i) {
    const uint8_t b = key[2 + i / 2];
    text.push_back(static_cast<char>('0' + ((i % 2 == 0) ? (b >> 4) : (b & 0x0F))));
  }
  text += "e" + std::to_string(static_cast<int>(key[0]) - kExponentBias);
  const double v = std::strtod(text.c_str(), nullptr);
  return (key[1] & kNegativeBit) ? -v : v;
}

int ComparePackedKeys(const uint8_t* a, const uint8_t* b) {
  const bool a_negative = (a[1] & kNegativeBit) != 0;
  const bool b_negative = (b[1] & kNegativeBit) != 0;
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  int result = 0;
  // With equal exponents the digit bytes compare as magnitudes, since unused nibbles are 0.
  if (a[0] == b[0]) {
    result = std::memcmp(a + 2, b + 2, 8);
    result = (result > 0) - (result < 0);
  } else if (IsPackedZero(a)) {
    result = -1;
  } else if (IsPackedZero(b)) {
    result = 1;
  } else {
    result = a[0] > b[0] ? 1 : -1;
  }
  // The larger magnitude is the smaller number when both are negative.
  return a_negative ? -result : result;
}

// Compares values, not bytes: 0.0 equals -0.0, and a NaN on either side gives 0.
int CompareDoubleKeys(const uint8_t* a, const uint8_t* b) {
  const double x = DecodeDoubleKey(a);
  const double y = DecodeDoubleKey(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int length) {
  for (int i = 0; i < length; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Both keys end here, so bytes after the NUL are ignored.
    if (a[i] == 0) return 0;
  }
  return 0;
}

}  // namespace dbf
