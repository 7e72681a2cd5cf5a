// The rows the soak and crash workers write: names and the remarks that follow from them.
#pragma once

#include <cstdint>
#include <string>

namespace worker_rows {

// "W<id>R<seq>": unique across workers and steps.
inline std::string NameFor(int id, int seq) {
  // Appended: "W" + std::to_string(id) makes GCC 12 at -O3 warn of an overlap that cannot be.
  return std::string("W").append(std::to_string(id)).append("R").append(std::to_string(seq));
}

// The remarks of a row named `name`: 0 to 1499 bytes (none for some names), so that memos of
// one, two and three blocks are written, rewritten in place and moved to the end.
inline std::string RemarksFor(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  const size_t length = h % 1500;
  std::string text;
  while (text.size() < length) text += name + " ";
  text.resize(length);
  return text;
}

inline std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace worker_rows
