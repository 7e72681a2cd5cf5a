// Code page conversion with MultiByteToWideChar and WideCharToMultiByte: single-byte tables
// built once per page, the system's conversion for the rest.
#include "platform/code_page.h"

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace platform {
namespace {

// The numbers tried when the installed code pages are listed (the same list on every system).
constexpr int kCandidatePages[] = {
    437,   620,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,
    864,   865,   866,   867,   868,   869,   874,   895,   932,   936,   949,   950,   1250,
    1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  10000, 10006, 10007, 10029, 10081,
    20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 65001};

bool SystemHas(int codePage) {
  if (codePage <= 0 || IsDbaseOnlyCodePage(codePage)) return false;
  return IsValidCodePage(static_cast<UINT>(codePage)) != 0;
}

bool IsSingleByte(int codePage) {
  if (codePage == 65001) return false;
  CPINFO info;
  return GetCPInfo(static_cast<UINT>(codePage), &info) && info.MaxCharSize == 1;
}

// Byte <-> UTF-16 tables of one single-byte code page.
struct SingleByteTable {
  int codePage = 0;
  std::array<char16_t, 256> toUnicode{};
  std::unordered_map<char32_t, uint8_t> fromUnicode;  // exact and best-fit mappings
  std::unordered_map<char32_t, uint8_t> exact;        // exact mappings only (bytes 0x80-0xFF)
  std::mutex mutex;
};

std::unique_ptr<SingleByteTable> BuildTable(int codePage) {
  if (!SystemHas(codePage) || !IsSingleByte(codePage)) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  table->codePage = codePage;
  for (int b = 0; b < 256; ++b) {
    char16_t u = static_cast<char16_t>(b);
    if (b >= 0x80) {
      const char byte = static_cast<char>(b);
      wchar_t out[4];
      const int n =
          MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &byte, 1, out, 4);
      if (n == 1) u = static_cast<char16_t>(out[0]);
    }
    table->toUnicode[b] = u;
  }
  for (int b = 255; b >= 0; --b) table->fromUnicode[table->toUnicode[b]] = static_cast<uint8_t>(b);
  for (int b = 255; b >= 0x80; --b) {
    if (table->toUnicode[b] >= 0x80) table->exact[table->toUnicode[b]] = static_cast<uint8_t>(b);
  }
  return table;
}

SingleByteTable* TableFor(int codePage) {
  // The last page asked for by this thread: tables live for the whole run.
  thread_local int lastPage = 0;
  thread_local SingleByteTable* lastTable = nullptr;
  if (codePage == lastPage && lastPage != 0) return lastTable;
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<SingleByteTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(codePage);
  if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
  lastPage = codePage;
  lastTable = it->second.get();
  return lastTable;
}

// A character the page has no byte for: "?". The system's best fit (a box corner as "+") is
// left out, as the other systems' converters leave it out.
uint8_t EncodeOne(SingleByteTable& table, char32_t cp) {
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.fromUnicode.find(cp);
  if (it != table.fromUnicode.end()) return it->second;
  uint8_t result = '?';
  wchar_t in[2];
  int len = 0;
  if (cp < 0x10000) {
    in[len++] = static_cast<wchar_t>(cp);
  } else if (cp <= 0x10FFFF) {
    in[len++] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    in[len++] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  if (len > 0) {
    char out[4];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(static_cast<UINT>(table.codePage), WC_NO_BEST_FIT_CHARS, in,
                                      len, out, 4, "?", &usedDefault);
    if (n == 1) result = static_cast<uint8_t>(out[0]);
  }
  table.fromUnicode[cp] = result;
  return result;
}

void Require(int codePage) {
  if (!IsCodePageInstalled(codePage)) {
    throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
  }
}

}  // namespace

int AnsiCodePage() { return static_cast<int>(GetACP()); }
int OemCodePage() { return static_cast<int>(GetOEMCP()); }

bool IsCodePageInstalled(int codePage) {
  if (codePage <= 0) return false;
  static std::mutex mutex;
  static std::map<int, bool> known;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(codePage);
  if (it == known.end()) it = known.emplace(codePage, SystemHas(codePage)).first;
  return it->second;
}

std::vector<std::string> InstalledCodePageTexts() {
  std::vector<std::string> texts;
  for (int page : kCandidatePages) {
    if (IsCodePageInstalled(page)) texts.push_back(std::to_string(page));
  }
  return texts;
}

bool IsSingleByteCodePage(int codePage) {
  return IsCodePageInstalled(codePage) && TableFor(codePage) != nullptr;
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
  Require(codePage);
  if (SingleByteTable* table = TableFor(codePage)) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = table->toUnicode[static_cast<uint8_t>(bytes[i])];
    }
    return out;
  }
  if (bytes.empty()) return u"";
  const UINT page = static_cast<UINT>(codePage);
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return u"";
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), size, out.data(), n);
  return std::u16string(out.begin(), out.end());
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
  Require(codePage);
  if (SingleByteTable* table = TableFor(codePage)) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      char32_t cp = text[i++];
      if (cp >= 0xD800 && cp < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i] - 0xDC00);
        ++i;
      }
      out.push_back(
          static_cast<char>(cp < 0x80 ? static_cast<uint8_t>(cp) : EncodeOne(*table, cp)));
    }
    return out;
  }
  if (text.empty()) return "";
  const UINT page = static_cast<UINT>(codePage);
  const std::wstring wide(text.begin(), text.end());
  const int size = static_cast<int>(wide.size());
  // UTF-8 takes no default character.
  const char* fallback = codePage == 65001 ? nullptr : "?";
  const DWORD flags = codePage == 65001 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(page, flags, wide.data(), size, out.data(), n, fallback, nullptr);
  return out;
}

using ByteMap = std::array<uint8_t, 256>;

std::unique_ptr<ByteMap> BuildByteMap(int fromCodePage, int toCodePage) {
  if (!IsCodePageInstalled(fromCodePage) || !IsCodePageInstalled(toCodePage)) return nullptr;
  SingleByteTable* from = TableFor(fromCodePage);
  SingleByteTable* to = TableFor(toCodePage);
  if (from == nullptr || to == nullptr) return nullptr;
  auto map = std::make_unique<ByteMap>();
  for (int b = 0; b < 256; ++b) {
    const char16_t u = from->toUnicode[b];
    if (u >= 0xD800 && u < 0xE000) return nullptr;
    (*map)[b] = u < 0x80 ? static_cast<uint8_t>(u) : EncodeOne(*to, u);
  }
  return map;
}

const char16_t* SingleByteToUtf16Table(int codePage) {
  if (!IsCodePageInstalled(codePage)) return nullptr;
  SingleByteTable* table = TableFor(codePage);
  return table ? table->toUnicode.data() : nullptr;
}

const uint8_t* SingleByteMap(int fromCodePage, int toCodePage) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<ByteMap>> maps;
  std::unique_lock<std::mutex> lock(mutex);
  const auto key = std::make_pair(fromCodePage, toCodePage);
  auto it = maps.find(key);
  if (it == maps.end()) {
    lock.unlock();  // building asks for the pages' own tables
    std::unique_ptr<ByteMap> built = BuildByteMap(fromCodePage, toCodePage);
    lock.lock();
    it = maps.emplace(key, std::move(built)).first;
  }
  return it->second ? it->second->data() : nullptr;
}

const char16_t* SingleByteToUtf16Via(int fromCodePage, int viaCodePage) {
  using Utf16Table = std::array<char16_t, 256>;
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<Utf16Table>> tables;
  const auto key = std::make_pair(fromCodePage, viaCodePage);
  std::unique_lock<std::mutex> lock(mutex);
  auto it = tables.find(key);
  if (it == tables.end()) {
    lock.unlock();  // building asks for the pages' own tables
    std::unique_ptr<Utf16Table> built;
    const uint8_t* map = SingleByteMap(fromCodePage, viaCodePage);
    const char16_t* via = SingleByteToUtf16Table(viaCodePage);
    if (map != nullptr && via != nullptr) {
      built = std::make_unique<Utf16Table>();
      for (int b = 0; b < 256; ++b) (*built)[b] = via[map[b]];
    }
    lock.lock();
    it = tables.emplace(key, std::move(built)).first;
  }
  return it->second ? it->second->data() : nullptr;
}

std::string ConvertCodePage(std::string_view bytes, int fromCodePage, int toCodePage) {
  if (const uint8_t* map = SingleByteMap(fromCodePage, toCodePage)) {
    std::string out(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = static_cast<char>(map[static_cast<uint8_t>(bytes[i])]);
    }
    return out;
  }
  return Utf16ToCodePage(CodePageToUtf16(bytes, fromCodePage), toCodePage);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  return ConvertCodePage(bytes, codePage, 65001);
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  return ConvertCodePage(utf8, 65001, codePage);
}

// ---- Conversion without substitution ----

namespace {

// UTF-8 of one character, or U+FFFD's when it is none.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The bytes of one character in a page of several bytes per character, without best fit and
// read back to be sure; false when the page has no exact form for it.
bool ExactMultiByte(int codePage, char32_t cp, std::string* out) {
  wchar_t in[2];
  int len = 0;
  if (cp < 0x10000) {
    in[len++] = static_cast<wchar_t>(cp);
  } else {
    in[len++] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    in[len++] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  const UINT page = static_cast<UINT>(codePage);
  char bytes[8];
  BOOL usedDefault = FALSE;
  const bool utf8 = codePage == 65001;
  const int n = WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, in, len, bytes,
                                    sizeof bytes, nullptr, utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) return false;
  wchar_t back[4];
  const int m = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, n, back, 4);
  if (m != len || back[0] != in[0] || (len == 2 && back[1] != in[1])) return false;
  out->append(bytes, static_cast<size_t>(n));
  return true;
}

template <typename NextCodePoint>
ExactConversion ConvertExactly(int codePage, NextCodePoint next) {
  Require(codePage);
  ExactConversion result;
  auto refuse = [&result](char32_t cp) {
    if (result.unconvertible.find(cp) == std::u32string::npos) result.unconvertible.push_back(cp);
  };
  const SingleByteTable* table = TableFor(codePage);
  char32_t cp = 0;
  while (next(&cp)) {
    if (cp < 0x80) {
      result.bytes.push_back(static_cast<char>(cp));
    } else if (table != nullptr) {
      auto it = table->exact.find(cp);
      if (it != table->exact.end()) {
        result.bytes.push_back(static_cast<char>(it->second));
      } else {
        refuse(cp);
      }
    } else if (cp == 0xFFFD || !ExactMultiByte(codePage, cp, &result.bytes)) {
      refuse(cp);
    }
  }
  return result;
}

}  // namespace

ExactConversion Utf8ToCodePageExact(std::string_view utf8, int codePage) {
  size_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= utf8.size()) return false;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    const uint8_t b0 = byte(i);
    size_t extra = 0;
    char32_t c = b0;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      c = b0 & 0x07;
    } else if (b0 >= 0x80) {
      extra = 4;  // no first byte of a character
    }
    bool valid = extra < 4 && i + extra < utf8.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters either.
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (valid && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) {
      valid = false;
    }
    *cp = valid ? c : 0xFFFD;
    i += valid ? extra + 1 : 1;
    return true;
  });
}

ExactConversion Utf16ToCodePageExact(std::u16string_view text, int codePage) {
  size_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= text.size()) return false;
    char32_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone half of a pair is no character
    }
    *cp = c;
    return true;
  });
}

std::string CharactersToUtf8(std::u32string_view characters) {
  std::string out;
  for (char32_t cp : characters) AppendUtf8(out, cp);
  return out;
}

}  // namespace platform
