// Code page conversion and the installed code pages, over ICU converters.
//
// Code pages are named by their Windows numbers (437, 850, 1252, 932, ...). The system's ANSI
// code page is 1252 and its OEM code page 850, the values of the French Windows the application
// was made for. A code page is installed when ICU can open a converter for it.
//
// Single-byte code pages convert through tables built once per page: bytes 0x00-0x7F are ASCII
// in every one of them (ICU's IBM tables swap 0x1A, 0x1C and 0x7F; Windows does not), a byte the
// page leaves undefined stands for the Unicode character of the same number, and a character a
// page lacks becomes its best-fit byte or "?". Between two single-byte pages every byte gives
// exactly one byte, so lengths never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kAnsiCodePage = 1252;
inline constexpr int kOemCodePage = 850;

// The system's ANSI code page and OEM code page: 1252 and 850 on POSIX, the system's own
// (GetACP, GetOEMCP) on Windows.
int AnsiCodePage();
int OemCodePage();

// Code pages of the language-driver table whose number names another page on the systems
// (620 Mazovia, 895 Kamenicky, 867 Czech Kamenicky, 868 Bulgarian): no system converts them
// as the tables mean them, so they are never installed, on any system.
inline bool IsDbaseOnlyCodePage(int codePage) {
  return codePage == 620 || codePage == 895 || codePage == 867 || codePage == 868;
}

// True when the code page can be converted (ICU has a converter for it). Code page 0 and
// negative numbers are never installed.
bool IsCodePageInstalled(int codePage);

// The installed code pages as the system reports them: one decimal text per page.
std::vector<std::string> InstalledCodePageTexts();

// True for a code page of one byte per character (installed pages only).
bool IsSingleByteCodePage(int codePage);

// Conversions. Each throws std::invalid_argument when a code page is not installed. Bytes that
// a page cannot decode become U+FFFD (or "?" on the way back); characters a page cannot encode
// become their best fit or "?".
std::u16string CodePageToUtf16(std::string_view bytes, int codePage);
std::string Utf16ToCodePage(std::u16string_view text, int codePage);
std::string ConvertCodePage(std::string_view bytes, int fromCodePage, int toCodePage);

// Between two single-byte code pages: the 256 bytes that the bytes 0..255 of `fromCodePage`
// become in `toCodePage`, byte for byte what ConvertCodePage gives. Built once per pair and
// kept for the whole run; nullptr when either page is not an installed single-byte page.
const uint8_t* SingleByteMap(int fromCodePage, int toCodePage);

// For an installed single-byte code page: the UTF-16 character of each of its 256 bytes, as
// CodePageToUtf16 gives them; nullptr for any other page. Kept for the whole run.
const char16_t* SingleByteToUtf16Table(int codePage);

// For two single-byte code pages: the UTF-16 character each byte of `fromCodePage` becomes once
// converted to `viaCodePage` (SingleByteMap) and read in that page; nullptr when either page is
// not an installed single-byte page. Kept for the whole run.
const char16_t* SingleByteToUtf16Via(int fromCodePage, int viaCodePage);
std::string CodePageToUtf8(std::string_view bytes, int codePage);
std::string Utf8ToCodePage(std::string_view utf8, int codePage);

// ---- Conversion without substitution ----
//
// The conversions above put a best-fit byte or "?" in place of a character that a code page
// lacks. A value that a user typed must not change behind the user's back: these conversions
// give either the whole text in the code page or the list of the characters that it cannot
// hold. Only exact mappings count (a character that comes back as itself when the bytes are
// read again); no best fit, no fallback.
struct ExactConversion {
  std::string bytes;             // the text in the code page; complete only when ok()
  std::u32string unconvertible;  // each character the page cannot hold, once, in order of
                                 // first appearance (U+FFFD for a byte sequence that is not
                                 // UTF-8 in the UTF-8 form)
  bool ok() const { return unconvertible.empty(); }
};

// Throw std::invalid_argument when the code page is not installed.
ExactConversion Utf8ToCodePageExact(std::string_view utf8, int codePage);
ExactConversion Utf16ToCodePageExact(std::u16string_view text, int codePage);

// Characters as UTF-8 text (for messages that name them).
std::string CharactersToUtf8(std::u32string_view characters);

}  // namespace platform
