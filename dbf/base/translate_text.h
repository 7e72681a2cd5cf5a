// TranslateText: text conversion between the code pages of tables and of the system.
//
// From the OEM to the ANSI code page and back, and between any two single-byte code pages,
// every byte gives one byte: the result has exactly the length of the source. Equal code pages
// copy the bytes. Other pairs convert through UTF-16 (precomposed characters) without a limit
// on the length.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

// Converts `length` bytes of `source` (length -1: up to its terminating zero) from
// `fromCodePage` to `toCodePage` into `dest`, which must hold `length` bytes; `source` and
// `dest` may be the same buffer. At most `length` bytes are written and no terminator is added,
// except when a conversion through UTF-16 gives fewer bytes than `length`: then a zero byte
// follows the result. Returns the number of bytes of the result (the given length for the
// OEM/ANSI, single-byte and equal-page cases). A code page that is not installed writes
// nothing and returns 0.
int TranslateText(int fromCodePage, int toCodePage, const char* source, int length, char* dest);

// The same conversion on a string, whole.
std::string TranslateText(int fromCodePage, int toCodePage, std::string_view text);

// How a dataset converts the text of a table whose used code page is `usedCodePage`.
enum class TranslationMode {
  kNone,          // the code page is the ANSI one: text is copied as it is
  kOem,           // the code page is the OEM one: OEM <-> ANSI
  kOther,         // another installed code page: that page <-> ANSI
  kNotInstalled,  // none of these: the dataset asks its OnLanguageWarning handler
};
TranslationMode TranslationModeFor(int usedCodePage);

}  // namespace dbf
