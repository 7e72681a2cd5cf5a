// Little-endian coding helpers and their bounds checks.
#include "dbf/base/coding.h"

#include <gtest/gtest.h>

#include "dbf/base/errors.h"

namespace dbf {
namespace {

// Round trips alone would also pass if both directions swapped the bytes, so single bytes are
// checked too: 0x1234 puts 0x34 first, while EncodeBig32 of 0x200 puts 0x02 third.
TEST(Coding, RoundTripsFixedWidths) {
  uint8_t buf[8] = {};
  EncodeFixed16(buf, 0x1234);
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(DecodeFixed16(buf), 0x1234);
  EncodeFixed32(buf, 0xA1B2C3D4u);
  EXPECT_EQ(buf[0], 0xD4);
  EXPECT_EQ(buf[3], 0xA1);
  EXPECT_EQ(DecodeFixed32(buf), 0xA1B2C3D4u);
  EncodeBig32(buf, 0x00000200u);
  EXPECT_EQ(buf[2], 0x02);
  EXPECT_EQ(DecodeBig32(buf), 0x200u);
  EncodeFixed64(buf, 0x0102030405060708ull);
  EXPECT_EQ(DecodeFixed64(buf), 0x0102030405060708ull);
}

TEST(Coding, CheckedAccessRefusesOutOfRange) {
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(GetU16(buf, 4, 2), 0x0403);
  EXPECT_THROW(GetU16(buf, 4, 3), EDbfError);
  EXPECT_THROW(GetU32(buf, 4, 1), EDbfError);
  // The offset becomes the largest size_t; adding the width of 4 wraps to 3, which a plain sum
  // check would accept.
  EXPECT_THROW(PutU32(buf, 4, static_cast<size_t>(-1), 0), EDbfError);
}

}  // namespace
}  // namespace dbf
