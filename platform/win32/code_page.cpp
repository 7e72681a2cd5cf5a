// Code page converters with MultiByteToWideChar and WideCharToMultiByte: the system's calls
// for one byte, one character or a whole text.
#include <windows.h>

#include <string>

#include "platform/system_primitives.h"

namespace platform::os {

// Holds the page's number alone, no system handle and no conversion state, so each call below
// stands by itself and names the page afresh.
struct PageConverter {
  UINT codePage;
};

// The header only declares PageConverter, so the delete has to stand here, where the type is
// complete.
void PageConverterCloser::operator()(PageConverter* c) const { delete c; }

// Windows can be set to use UTF-8 as its ANSI page; the answer is then 65001, for which
// IsSingleByte says false.
int SystemAnsiCodePage() { return static_cast<int>(GetACP()); }
int SystemOemCodePage() { return static_cast<int>(GetOEMCP()); }

Converter OpenConverter(int codePage) {
  if (IsValidCodePage(static_cast<UINT>(codePage)) == 0) return nullptr;
  return Converter(new PageConverter{static_cast<UINT>(codePage)});
}

bool IsSingleByte(PageConverter& c) {
  if (c.codePage == 65001) return false;
  CPINFO info;
  // A page whose details cannot be had counts as not single-byte, as does 932 with its MaxCharSize
  // of 2.
  return GetCPInfo(c.codePage, &info) && info.MaxCharSize == 1;
}

bool DecodeByte(PageConverter& c, uint8_t byte, char16_t* character) {
  const char in = static_cast<char>(byte);
  wchar_t out[4];
  // MB_ERR_INVALID_CHARS makes an undefined byte fail with 0 instead of giving a replacement
  // character; `character` then keeps its old value. On page 1252 the byte 0x80 gives one unit,
  // U+20AC.
  const int n = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
  if (n != 1) return false;
  *character = static_cast<char16_t>(out[0]);
  return true;
}

// A character the page has no byte for: "?". The system's best fit (a box corner as "+") is
// left out, as the other systems' converters leave it out.
bool EncodeByte(PageConverter& c, std::u16string_view character, uint8_t* byte) {
  const std::wstring in(character.begin(), character.end());
  char out[4];
  BOOL usedDefault = FALSE;
  // usedDefault is not looked at: a "?" put in for a missing character is one byte and counts as
  // success.
  const int n = WideCharToMultiByte(c.codePage, WC_NO_BEST_FIT_CHARS, in.data(),
                                    static_cast<int>(in.size()), out, 4, "?", &usedDefault);
  if (n != 1) return false;
  *byte = static_cast<uint8_t>(out[0]);
  return true;
}

std::u16string DecodeText(PageConverter& c, std::string_view bytes) {
  // The system call fails on a length of 0, so empty text is answered before it.
  if (bytes.empty()) return u"";
  const int size = static_cast<int>(bytes.size());
  // This call only counts the UTF-16 units; the second one fills a buffer of exactly that size, so
  // both need the same flags and input.
  const int n = MultiByteToWideChar(c.codePage, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return u"";
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(c.codePage, 0, bytes.data(), size, out.data(), n);
  return std::u16string(out.begin(), out.end());
}

std::string EncodeText(PageConverter& c, std::u16string_view text) {
  if (text.empty()) return "";
  const std::wstring wide(text.begin(), text.end());
  const int size = static_cast<int>(wide.size());
  // UTF-8 takes no default character.
  const bool utf8 = c.codePage == 65001;
  const char* fallback = utf8 ? nullptr : "?";
  // For UTF-8 the call also refuses WC_NO_BEST_FIT_CHARS, hence no flags.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n =
      WideCharToMultiByte(c.codePage, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(c.codePage, flags, wide.data(), size, out.data(), n, fallback, nullptr);
  return out;
}

// Without best fit and read back to be sure; 0x00-0x7F are themselves in every page.
bool EncodeExactly(PageConverter& c, std::u16string_view character, std::string* out) {
  if (character.size() == 1 && character[0] < 0x80) {
    out->push_back(static_cast<char>(character[0]));
    return true;
  }
  const std::wstring in(character.begin(), character.end());
  const int len = static_cast<int>(in.size());
  char bytes[8];
  BOOL usedDefault = FALSE;
  const bool utf8 = c.codePage == 65001;
  // UTF-8 takes no usedDefault pointer either; the variable then stays FALSE and the reading back
  // decides.
  const int n = WideCharToMultiByte(c.codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, in.data(), len,
                                    bytes, sizeof bytes, nullptr, utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) return false;
  wchar_t back[4];
  const int m = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, bytes, n, back, 4);
  // The bytes must give back the same units, one or a surrogate pair. U+1F600 in UTF-8 is 2 units,
  // 4 bytes, then 2 units again. `out` is touched only after this test.
  if (m != len || back[0] != in[0] || (len == 2 && back[1] != in[1])) return false;
  out->append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace platform::os
