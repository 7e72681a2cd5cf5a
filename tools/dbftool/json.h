// Small JSON text helpers for dbftool's output.
#pragma once

#include <string>
#include <string_view>

namespace dbftool {

// `text` (UTF-8) as a JSON string, quotes included.
std::string JsonString(std::string_view text);
// A double as the shortest JSON number that reads back as the same value ("null" when it is
// not finite).
std::string JsonNumber(double value);

}  // namespace dbftool
