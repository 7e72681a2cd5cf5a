// Packed decimal, double and character key forms and their comparisons.
#include "dbf/index/index_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dbf {
namespace {

using Key = std::array<uint8_t, kPackedKeySize>;

// The array is zero-filled first, so a byte the encoder leaves alone reads as 0.
Key Int(int64_t v) {
  Key k{};
  EncodePackedInteger(v, k.data());
  return k;
}

Key Float(double v) {
  Key k{};
  EncodePackedFloat(v, k.data());
  return k;
}

struct PackedCase {
  const char* name;
  Key key;
  std::array<uint8_t, 4> head;
};

// In these rows byte 0 is 0x34 plus the exponent of the number written as 0.ddd, and byte 1 is the
// digit count times 8 plus 1, with 0x80 added for a negative number. 170.5 is 0.1705 * 10^3 with
// four digits: 0x37, then 4 * 8 + 1 = 0x21, then the digits 17 05. The integer 100 counts three
// digits (0x19), while 100.0 counts one (0x09).
TEST(PackedDecimal, EncodesTheTableOfExamples) {
  const PackedCase cases[] = {
      {"integer 123", Int(123), {0x37, 0x19, 0x12, 0x30}},
      {"integer -5", Int(-5), {0x35, 0x89, 0x50, 0x00}},
      {"integer 0", Int(0), {0x34, 0x01, 0x00, 0x00}},
      {"integer 100", Int(100), {0x37, 0x19, 0x10, 0x00}},
      {"float 100.0", Float(100.0), {0x37, 0x09, 0x10, 0x00}},
      {"float 170.5", Float(170.5), {0x37, 0x21, 0x17, 0x05}},
      {"float 72.35", Float(72.35), {0x36, 0x21, 0x72, 0x35}},
      {"float 0.05", Float(0.05), {0x33, 0x09, 0x50, 0x00}},
      {"float -2.5", Float(-2.5), {0x35, 0x91, 0x25, 0x00}},
      {"float 0.0", Float(0.0), {0x34, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.key[i], c.head[i]) << "byte " << i;
    // No row has more than four digits, and bytes 2 and 3 hold those two to a byte, so the rest
    // must be zero.
    for (int i = 4; i < kPackedKeySize; ++i) EXPECT_EQ(c.key[i], 0) << "byte " << i;
  }
}

TEST(PackedDecimal, FloatsKeepFifteenSignificantDigits) {
  const Key k = Float(1.0 / 3.0);  // 0.333333333333333 (15 threes)
  EXPECT_EQ(k[0], 0x34);
  EXPECT_EQ(k[1], 15 * 8 + 1);
  // Bytes 2 to 8 take fourteen of the threes; the fifteenth is the high half of byte 9.
  for (int i = 2; i < 9; ++i) EXPECT_EQ(k[i], 0x33);
  EXPECT_EQ(k[9], 0x30);
}

TEST(PackedDecimal, LongIntegersAreRoundedBelowTheSignBit) {
  // 19 digits would make byte 1 overflow into the sign bit.
  const Key k = Int(9223372036854775807LL);
  // Sixteen digits would already give 16 * 8 + 1 = 129, which sets 0x80 and turns a positive key
  // into a negative one.
  EXPECT_EQ(k[1] & 0x80, 0);
  EXPECT_GT(ComparePackedKeys(k.data(), Int(922337203685477000LL).data()), 0);
  EXPECT_LT(ComparePackedKeys(Int(-9223372036854775807LL - 1).data(), Int(-1).data()), 0);
}

struct OrderCase {
  const char* name;
  Key a;
  Key b;
  int sign;  // expected sign of Compare(a, b)
};

int Sign(int v) { return (v > 0) - (v < 0); }

// Plain byte order would not do: 0 and 0.5 share the exponent byte 0x34, 0.05 has the lower 0x33,
// and 100 and 100.0 differ in byte 1 yet must be equal.
TEST(PackedDecimal, ComparesAsNumbers) {
  const OrderCase cases[] = {
      {"100 equals 100.0", Int(100), Float(100.0), 0},
      {"-5 before 0", Int(-5), Int(0), -1},
      {"0 before 0.05", Int(0), Float(0.05), -1},
      {"0.05 before 170.5", Float(0.05), Float(170.5), -1},
      {"0 before 0.5 (same exponent byte)", Int(0), Float(0.5), -1},
      {"-50 before -5", Int(-50), Int(-5), -1},
      {"-2.5 before -2.25", Float(-2.5), Float(-2.25), -1},
      {"-0.5 before 0", Float(-0.5), Int(0), -1},
      {"72.35 after 72.3", Float(72.35), Float(72.3), 1},
      {"123 after 99", Int(123), Int(99), 1},
      {"1e-60 after 0", Float(1e-60), Int(0), 1},
      {"1e300 after 1e200", Float(1e300), Float(1e199), 1},
      // 16 digits: the 16th rounds the 15 a key holds, a half upwards.
      {"16 digits ending in 5 round up", Int(1234567890123455), Int(1234567890123460), 0},
      {"16 digits ending in 4 round down", Int(1234567890123454), Int(1234567890123450), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(ComparePackedKeys(c.a.data(), c.b.data())), c.sign);
    // Swapping the operands must flip the sign, and equal keys must stay equal both ways.
    EXPECT_EQ(Sign(ComparePackedKeys(c.b.data(), c.a.data())), -c.sign);
  }
}

TEST(DoubleKey, RoundTripsAndCompares) {
  uint8_t a[8], b[8];
  EncodeDoubleKey(-2.5, a);
  EncodeDoubleKey(170.5, b);
  // Exact equality is fair here because -2.5 has an exact binary form.
  EXPECT_EQ(DecodeDoubleKey(a), -2.5);
  EXPECT_LT(CompareDoubleKeys(a, b), 0);
  EXPECT_GT(CompareDoubleKeys(b, a), 0);
  EXPECT_EQ(CompareDoubleKeys(a, a), 0);
}

struct BinaryCase {
  const char* name;
  std::string a;
  std::string b;
  int sign;
};

TEST(BinaryKey, ComparesNulTerminatedBytesUnsigned) {
  // Rows with an embedded NUL pass their length, since a string built from a bare literal would
  // end at the NUL.
  const BinaryCase cases[] = {
      {"equal", "DUPONT", "DUPONT", 0},
      {"differ only after a NUL", std::string("AB\0XY", 5), std::string("AB\0ZZ", 5), 0},
      {"no NUL: full length counts", "ABCDX", "ABCDY", -1},
      {"NUL sorts first", std::string("AB\0DE", 5), "ABCDE", -1},
      {"bytes are unsigned", "\xE9TE", "ZZZ", 1},
      {"blank before letter", "DUPONT ", "DUPONTA", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One length serves both operands, so a and b in a row must be equally long.
    const int len = static_cast<int>(c.a.size());
    auto* a = reinterpret_cast<const uint8_t*>(c.a.data());
    auto* b = reinterpret_cast<const uint8_t*>(c.b.data());
    EXPECT_EQ(Sign(CompareBinaryKeys(a, b, len)), c.sign);
    EXPECT_EQ(Sign(CompareBinaryKeys(b, a, len)), -c.sign);
  }
}

}  // namespace
}  // namespace dbf
