// JSON string escaping and number formatting.
#include "tools/dbftool/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dbftool {

// Builds the pieces of JSON output, quoted strings and plain numbers. Strings are escaped byte by
// byte, and bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  // Also catches -0.0, which to_chars would write as "-0".
  if (value == 0) return "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "null";
  // to_chars writes no terminator, so end marks the length.
  return std::string(buf, end);
}

}  // namespace dbftool
