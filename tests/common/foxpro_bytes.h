// FoxPro fixtures written byte by byte as those programs write them: a Visual FoxPro table and
// FoxPro memo files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "dbf/base/coding.h"
#include "dbf/base/day_number.h"

namespace testing_support {

inline std::string Le32(int32_t v) {
  uint8_t b[4];
  dbf::EncodeFixed32(b, static_cast<uint32_t>(v));
  return std::string(reinterpret_cast<char*>(b), 4);
}

inline std::string Le64(uint64_t v) {
  uint8_t b[8];
  dbf::EncodeFixed64(b, v);
  return std::string(reinterpret_cast<char*>(b), 8);
}

inline std::string LeDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return Le64(bits);
}

// A FoxPro memo file: 512-byte header (next free block and block size, big-endian), then
// each memo from block 512 / blockSize on, in order: type 1 (text) and length, big-endian, then the
// bytes.
inline std::vector<uint8_t> FoxProMemoFile(int blockSize, const std::vector<std::string>& memos) {
  std::vector<uint8_t> b(512, 0);
  for (const auto& m : memos) {
    std::vector<uint8_t> block(8, 0);
    dbf::EncodeBig32(block.data(), 1);
    dbf::EncodeBig32(block.data() + 4, static_cast<uint32_t>(m.size()));
    block.insert(block.end(), m.begin(), m.end());
    block.resize((block.size() + blockSize - 1) / blockSize * blockSize, 0);
    b.insert(b.end(), block.begin(), block.end());
  }
  dbf::EncodeBig32(b.data(), static_cast<uint32_t>(b.size() / blockSize));
  b[6] = static_cast<uint8_t>(blockSize >> 8);
  b[7] = static_cast<uint8_t>(blockSize);
  return b;
}

// The day number and milliseconds of 17 May 2024, 13:45:30.250 as a Visual FoxPro datetime.
inline const int32_t kVfpDay = dbf::DayNumber(2024, 5, 17);
inline const int32_t kVfpMs = ((13 * 60 + 45) * 60 + 30) * 1000 + 250;
inline constexpr int32_t kJulianOfDayZero = 1721425;

// A Visual FoxPro table as that program writes it: version 0x30, descriptor flags, the
// 263-byte block after the terminator, little-endian binary fields, 4-byte memo numbers and
// the hidden _NullFlags field (bits: NICK length 0, NICK null 1, RAW length 2, AGE null 3).
inline TableBytes VisualFoxProTable() {
  TableBytes t;
  t.version = 0x30;
  t.languageDriver = 0x03;  // 1252
  t.trailer = 263;
  t.fields = {{"NAME", 'C', 10},        {"COUNT", 'I', 4},        {"NEG", 'I', 4},
              {"PRICE", 'Y', 8, 4},     {"WHEN", 'T', 8},         {"RATIO", 'B', 8, 2},
              {"NOTE", 'M', 4},         {"PIC", 'G', 4},          {"NICK", 'V', 10, 0, 0x02},
              {"RAW", 'Q', 6, 0, 0x04}, {"AGE", 'N', 3, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
  const std::string emptyDateTime(8, '\0');
  t.records = {
      " ALICE     " + Le32(21) + Le32(-5) + Le64(123456) + Le32(kVfpDay + kJulianOfDayZero) +
          Le32(kVfpMs) + LeDouble(0.125) + Le32(8) + Le32(0) +
          std::string("Al\0\0\0\0\0\0\0\x02", 10) + std::string("\xDE\xAD\x00\x00\x00\x03", 6) +
          " 42" + "\x05",
      " BOB       " + Le32(0) + Le32(0) + Le64(static_cast<uint64_t>(-15000)) + emptyDateTime +
          LeDouble(-2.0) + Le32(0) + Le32(0) + "Robert1234" + "ABCDEF" + "   " + "\x08",
      "*CAROL     " + Le32(-2147483647 - 1) + Le32(7) + Le64(0) + emptyDateTime + LeDouble(1e300) +
          Le32(0) + Le32(0) + std::string(10, '\0') + "ABCDEF" + "  1" + "\x02"};
  return t;
}

}  // namespace testing_support
