// Locale-aware text comparison, and the locales (Windows LCIDs) known here.
//
// A locale is named by its Windows locale identifier (LCID). A small table maps each LCID of
// the language-driver table to a locale name and to the locale's default ANSI code page. Every
// system compares with the same collation tables (collation.cpp), so index keys are in one
// order everywhere; the supported locales are the LCIDs those tables hold (the markers 0 and
// 0x10000 are not locales and are never supported).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's default locale: French (France) on POSIX, the system's on Windows.
inline constexpr uint32_t kUserDefaultLcid = 0x40C;
uint32_t UserDefaultLcid();

// ICU locale name of an LCID ("fr_FR", "es_ES@collation=traditional", ...), or nullptr when
// the LCID is not in the table.
const char* LocaleNameOfLcid(uint32_t lcid);

// The locale's default ANSI code page (0x40C -> 1252, 0x419 -> 1251, 0x411 -> 932, ...), or 0
// when the LCID is not in the table.
int LocaleAnsiCodePage(uint32_t lcid);

// Every supported LCID, in ascending order; and the test for one.
std::vector<uint32_t> SupportedLcids();
bool IsLcidSupported(uint32_t lcid);

// Compares a and b, both text in `codePage`, by the collator of the locale `lcid`:
// < 0 when a sorts before b, 0 when they are equal, > 0 when a sorts after b. With
// `ignoreCase` case differences are ignored (accents still count). The whole of both texts
// is compared, zero bytes included. When the comparison cannot be made (locale not
// supported, code page not installed) the answer is 0.
int CompareLocale(uint32_t lcid, std::string_view a, std::string_view b, int codePage,
                  bool ignoreCase);

// The same comparison at the collator's primary strength: only the base letters count, neither
// case nor accents ("du" and "DÛ" are equal, "DU" sorts before "DV").
int CompareLocalePrimary(uint32_t lcid, std::string_view a, std::string_view b, int codePage);

// Puts every character of `text` (a single-byte `codePage`) in lower case, by the simple
// Unicode case mapping. False, and `text` unchanged, when the page is not single-byte or lacks
// the lower-case form of one of the characters.
bool LowerCaseSingleByte(std::string& text, int codePage);

// The same comparison of two UTF-16 texts (0 when the locale is not supported).
int CompareLocaleUtf16(uint32_t lcid, std::u16string_view a, std::u16string_view b,
                       bool ignoreCase);

// Appends to `out` the sort key of a UTF-16 text under the locale `lcid`: bytes whose order
// (unsigned bytes, a key that begins a longer one first) is the order of CompareLocaleUtf16
// with the same `ignoreCase`, texts it finds equal having equal keys. False, `out` unchanged,
// when the locale is not supported.
bool AppendSortKeyUtf16(uint32_t lcid, std::u16string_view text, bool ignoreCase, std::string& out);

}  // namespace platform
