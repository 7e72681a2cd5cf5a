// Index key forms and the comparison routines over them.
//
// Packed decimal key (numeric keys of the multiple-index file), 12 bytes. The value is
// written as +/- 0.d1 d2 ... dk x 10^E with d1 != 0:
//
//   BYTE  DESCRIPTION
//   0     E + 0x34
//   1     k * 8 + 1, plus 0x80 when the value is negative
//   2-9   the digits d1 ... dk, two per byte, the first in the high nibble; the rest 0
//   10-11 0
//
// Zero is 0x34 0x01 followed by zeros. Floating values are reduced to at most 15 significant
// digits and lose their trailing zero digits; integer values keep every digit of their
// decimal notation (k = E = digit count). The digit count of byte 1 takes no part in
// comparisons, so the integer 100 and the float 100.0 are equal keys.
//
// Single-index numeric keys are 8-byte IEEE doubles, little-endian.
#pragma once

#include <cstdint>

namespace dbf {

inline constexpr int kPackedKeySize = 12;
inline constexpr int kDoubleKeySize = 8;
// Significant digits a packed key can hold: k * 8 + 1 must stay below the sign bit 0x80.
inline constexpr int kPackedMaxDigits = 15;

void EncodePackedInteger(int64_t value, uint8_t* out);  // out: kPackedKeySize bytes
void EncodePackedFloat(double value, uint8_t* out);     // out: kPackedKeySize bytes
void EncodeDoubleKey(double value, uint8_t* out);       // out: kDoubleKeySize bytes
double DecodeDoubleKey(const uint8_t* key);
// The number a packed decimal key stands for (as far as a double holds it).
double DecodePackedKey(const uint8_t* key);

// Each answers negative, 0 or positive as a sorts before, with or after b.
int ComparePackedKeys(const uint8_t* a, const uint8_t* b);
int CompareDoubleKeys(const uint8_t* a, const uint8_t* b);
// NUL-terminated byte strings of at most `length` bytes, bytes unsigned.
int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int length);

}  // namespace dbf
