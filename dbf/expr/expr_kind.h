// The kinds of expression values, and of the brackets and comma of an expression text.
#pragma once

#include <cstdint>

namespace dbf {

// How a value of each kind is held in a buffer:
//   ekBoolean   1 byte, 0 false, 1 true
//   ekInteger   32-bit signed integer
//   ekLargeInt  64-bit signed integer
//   ekFloat     IEEE 754 double
//   ekDateTime  IEEE 754 double: days since 30 December 1899, fraction = time of day
//   ekString    characters followed by a 0 byte (the terminator is not part of the value)
// The bracket and comma kinds belong to words only; ekUnknown means no value.
enum ExprKind : uint8_t {
  ekBoolean = 0,
  ekInteger = 1,
  ekLargeInt = 2,
  ekFloat = 3,
  ekDateTime = 4,
  ekString = 5,
  ekLeftBracket = 6,
  ekRightBracket = 7,
  ekComma = 8,
  ekUnknown = 9,
};

// Maps an argument-signature letter to its kind: B, I, L, F, D, S; any other letter gives
// ekUnknown. Letters are upper case.
ExprKind KindFromLetter(char letter);

// True for the six kinds that carry a value.
inline bool IsValueKind(ExprKind kind) { return kind <= ekString; }

// A short lower-case name of the kind ("boolean", "integer", "largeint", "float", "datetime",
// "string", "unknown", ...), for tools and messages.
const char* ExprKindName(ExprKind kind);

}  // namespace dbf
