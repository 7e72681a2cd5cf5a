// TranslateText over the platform's code page conversion.
#include "dbf/base/translate_text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dbf/base/dbf_globals.h"
#include "platform/code_page.h"

namespace dbf {

// Converts text between code pages, either into a new string or into a caller's buffer, and sorts
// a table's page into a translation mode. Equal pages skip conversion in both forms. The string
// form turns an invalid_argument from the platform into an empty string; other exceptions pass
// through.
std::string TranslateText(int fromCodePage, int toCodePage, std::string_view text) {
  if (fromCodePage == toCodePage) return std::string(text);
  try {
    return platform::ConvertCodePage(text, fromCodePage, toCodePage);
  } catch (const std::invalid_argument&) {
    return "";
  }
}

int TranslateText(int fromCodePage, int toCodePage, const char* source, int length, char* dest) {
  if (source == nullptr || dest == nullptr) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(source));
  const std::string_view text(source, static_cast<size_t>(length));
  if (fromCodePage == toCodePage) {
    // memmove, since the two buffers may overlap.
    if (source != dest) std::memmove(dest, source, text.size());
    return length;
  }
  // Two single-byte pages: byte for byte, in place, the length unchanged.
  if (const uint8_t* map = platform::SingleByteMap(fromCodePage, toCodePage)) {
    for (int i = 0; i < length; ++i) {
      dest[i] = static_cast<char>(map[static_cast<uint8_t>(source[i])]);
    }
    return length;
  }
  if (!platform::IsCodePageInstalled(fromCodePage) || !platform::IsCodePageInstalled(toCodePage)) {
    return 0;
  }
  // The result is held in its own string, so source is fully read before dest, possibly the same
  // buffer, is written.
  const std::string result = platform::ConvertCodePage(text, fromCodePage, toCodePage);
  const size_t n = std::min(result.size(), text.size());
  std::memcpy(dest, result.data(), n);
  // The zero fits because n is below the length here.
  if (n < text.size()) dest[n] = '\0';
  return static_cast<int>(n);
}

TranslationMode TranslationModeFor(int usedCodePage) {
  const TDbfGlobals& g = TDbfGlobals::Instance();
  // ANSI is tested first: where the ANSI and OEM pages are equal, text is copied unconverted.
  if (usedCodePage == g.AnsiCodePage()) return TranslationMode::kNone;
  if (usedCodePage == g.OemCodePage()) return TranslationMode::kOem;
  if (g.IsCodePageInstalled(usedCodePage)) return TranslationMode::kOther;
  return TranslationMode::kNotInstalled;
}

}  // namespace dbf
