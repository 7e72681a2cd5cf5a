// Code page conversion over ICU: single-byte tables built once per page, ICU for the rest.
#include "platform/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace platform {
namespace {

// Windows code page number -> ICU converter name, for the pages whose ICU name does not
// follow from the number alone.
std::string IcuName(int codePage) {
  switch (codePage) {
    case 10000:
      return "macintosh";
    case 10006:
      return "x-mac-greek";
    case 10007:
      return "x-mac-cyrillic";
    case 10029:
      return "x-mac-centraleurroman";
    case 10081:
      return "x-mac-turkish";
    case 20127:
      return "US-ASCII";
    case 65001:
      return "UTF-8";
    default:
      break;
  }
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
      (codePage >= 1250 && codePage <= 1258)) {
    return "windows-" + std::to_string(codePage);
  }
  if (codePage >= 437 && codePage <= 869) return "ibm-" + std::to_string(codePage);
  return "";
}

// The numbers tried when the installed code pages are listed.
constexpr int kCandidatePages[] = {
    437,   620,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,
    864,   865,   866,   867,   868,   869,   874,   895,   932,   936,   949,   950,   1250,
    1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  10000, 10006, 10007, 10029, 10081,
    20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 65001};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(int codePage) {
  if (IsDbaseOnlyCodePage(codePage)) return nullptr;
  const std::string name = IcuName(codePage);
  if (name.empty()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

Converter OpenOrThrow(int codePage) {
  Converter c = OpenConverter(codePage);
  if (!c) throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
  return c;
}

// Byte <-> UTF-16 tables of one single-byte code page.
struct SingleByteTable {
  std::array<char16_t, 256> toUnicode{};
  std::unordered_map<char32_t, uint8_t> fromUnicode;  // exact and best-fit mappings
  std::unordered_map<char32_t, uint8_t> exact;        // exact mappings only (bytes 0x80-0xFF)
  Converter converter;                                // for characters not met yet
  std::mutex mutex;
};

std::unique_ptr<SingleByteTable> BuildTable(int codePage) {
  Converter c = OpenConverter(codePage);
  if (!c || ucnv_getMaxCharSize(c.get()) != 1) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  for (int b = 0; b < 256; ++b) {
    char16_t u = static_cast<char16_t>(b);
    if (b >= 0x80) {
      const char byte = static_cast<char>(b);
      UChar out[4];
      UErrorCode status = U_ZERO_ERROR;
      ucnv_reset(c.get());
      ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
      const int32_t n = ucnv_toUChars(c.get(), out, 4, &byte, 1, &status);
      if (U_SUCCESS(status) && n == 1) u = out[0];
    }
    table->toUnicode[b] = u;
  }
  for (int b = 255; b >= 0; --b) table->fromUnicode[table->toUnicode[b]] = static_cast<uint8_t>(b);
  for (int b = 255; b >= 0x80; --b) {
    if (table->toUnicode[b] >= 0x80) table->exact[table->toUnicode[b]] = static_cast<uint8_t>(b);
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFallback(c.get(), true);
  table->converter = std::move(c);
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

uint8_t EncodeOne(SingleByteTable& table, char32_t cp) {
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.fromUnicode.find(cp);
  if (it != table.fromUnicode.end()) return it->second;
  uint8_t result = '?';
  UChar in[2];
  int32_t len = 0;
  UBool error = false;
  U16_APPEND(in, len, 2, cp, error);
  if (!error) {
    char out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(table.converter.get());
    const int32_t n = ucnv_fromUChars(table.converter.get(), out, 4, in, len, &status);
    if (U_SUCCESS(status) && n == 1) result = static_cast<uint8_t>(out[0]);
  }
  table.fromUnicode[cp] = result;
  return result;
}

}  // namespace

int AnsiCodePage() { return kAnsiCodePage; }
int OemCodePage() { return kOemCodePage; }

bool IsCodePageInstalled(int codePage) {
  if (codePage <= 0) return false;
  // The last two pages asked for by this thread (a conversion asks for its two pages in turn).
  thread_local int lastPages[2] = {0, 0};
  thread_local bool lastAnswers[2] = {false, false};
  if (codePage == lastPages[0]) return lastAnswers[0];
  if (codePage == lastPages[1]) return lastAnswers[1];
  static std::mutex mutex;
  static std::map<int, bool> known;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(codePage);
  if (it == known.end()) it = known.emplace(codePage, OpenConverter(codePage) != nullptr).first;
  lastPages[1] = lastPages[0];
  lastAnswers[1] = lastAnswers[0];
  lastPages[0] = codePage;
  lastAnswers[0] = it->second;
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
  if (!IsCodePageInstalled(codePage)) {
    throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
  }
  if (SingleByteTable* table = TableFor(codePage)) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = table->toUnicode[static_cast<uint8_t>(bytes[i])];
    }
    return out;
  }
  Converter c = OpenOrThrow(codePage);
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n =
      ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n) + 1, u'\0');
    status = U_ZERO_ERROR;
    ucnv_reset(c.get());
    n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()),
                      static_cast<int32_t>(out.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
  }
  if (U_FAILURE(status)) return u"";
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
  if (!IsCodePageInstalled(codePage)) {
    throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
  }
  if (SingleByteTable* table = TableFor(codePage)) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      char32_t cp = text[i++];
      if (U16_IS_LEAD(cp) && i < text.size() && U16_IS_TRAIL(text[i])) {
        cp = U16_GET_SUPPLEMENTARY(cp, text[i]);
        ++i;
      }
      out.push_back(
          static_cast<char>(cp < 0x80 ? static_cast<uint8_t>(cp) : EncodeOne(*table, cp)));
    }
    return out;
  }
  Converter c = OpenOrThrow(codePage);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &status);
  status = U_ZERO_ERROR;
  ucnv_setFallback(c.get(), true);
  std::string out(text.size() * 4 + 4, '\0');
  int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()),
                              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return "";
  out.resize(static_cast<size_t>(n));
  return out;
}

using ByteMap = std::array<uint8_t, 256>;

// The map of one pair, or nullptr (a page that is not single-byte, or one whose table holds
// surrogates, which the general path pairs across bytes).
std::unique_ptr<ByteMap> BuildByteMap(int fromCodePage, int toCodePage) {
  if (!IsCodePageInstalled(fromCodePage) || !IsCodePageInstalled(toCodePage)) return nullptr;
  SingleByteTable* from = TableFor(fromCodePage);
  SingleByteTable* to = TableFor(toCodePage);
  if (from == nullptr || to == nullptr) return nullptr;
  auto map = std::make_unique<ByteMap>();
  for (int b = 0; b < 256; ++b) {
    const char16_t u = from->toUnicode[b];
    if (U16_IS_SURROGATE(u)) return nullptr;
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
  thread_local int lastFrom = 0;
  thread_local int lastTo = 0;
  thread_local const uint8_t* lastMap = nullptr;
  if (fromCodePage == lastFrom && toCodePage == lastTo && lastFrom != 0) return lastMap;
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
  lastFrom = fromCodePage;
  lastTo = toCodePage;
  lastMap = it->second ? it->second->data() : nullptr;
  return lastMap;
}

const char16_t* SingleByteToUtf16Via(int fromCodePage, int viaCodePage) {
  thread_local int lastFrom = 0;
  thread_local int lastVia = 0;
  thread_local const char16_t* lastTable = nullptr;
  if (fromCodePage == lastFrom && viaCodePage == lastVia && lastFrom != 0) return lastTable;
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
  lastFrom = fromCodePage;
  lastVia = viaCodePage;
  lastTable = it->second ? it->second->data() : nullptr;
  return lastTable;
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

// The exact byte of a character in a single-byte page: one whose byte reads back as the
// character; 0x00-0x7F are ASCII in every page.
bool ExactSingleByte(const SingleByteTable& table, char32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    *out = static_cast<uint8_t>(cp);
    return true;
  }
  auto it = table.exact.find(cp);
  if (it == table.exact.end()) return false;
  *out = it->second;
  return true;
}

// The bytes of one character in a page of several bytes per character, with ICU's fallback
// mappings off; false when the page has no exact form for it.
bool ExactMultiByte(UConverter* converter, char32_t cp, std::string* out) {
  UChar in[2];
  int32_t len = 0;
  UBool error = false;
  U16_APPEND(in, len, 2, cp, error);
  if (error) return false;
  char bytes[8];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  const int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes, in, len, &status);
  if (U_FAILURE(status) || n <= 0) return false;
  out->append(bytes, static_cast<size_t>(n));
  return true;
}

template <typename NextCodePoint>
ExactConversion ConvertExactly(int codePage, NextCodePoint next) {
  if (!IsCodePageInstalled(codePage)) {
    throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
  }
  ExactConversion result;
  auto refuse = [&result](char32_t cp) {
    if (result.unconvertible.find(cp) == std::u32string::npos) result.unconvertible.push_back(cp);
  };
  const SingleByteTable* table = TableFor(codePage);
  Converter converter;
  if (table == nullptr) {
    converter = OpenOrThrow(codePage);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(converter.get(), false);
  }
  char32_t cp = 0;
  while (next(&cp)) {
    if (table != nullptr) {
      uint8_t byte = 0;
      if (ExactSingleByte(*table, cp, &byte)) {
        result.bytes.push_back(static_cast<char>(byte));
      } else {
        refuse(cp);
      }
    } else if (cp == 0xFFFD || !ExactMultiByte(converter.get(), cp, &result.bytes)) {
      refuse(cp);
    }
  }
  return result;
}

}  // namespace

ExactConversion Utf8ToCodePageExact(std::string_view utf8, int codePage) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= length) return false;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    *cp = c < 0 ? 0xFFFD : static_cast<char32_t>(c);
    return true;
  });
}

ExactConversion Utf16ToCodePageExact(std::u16string_view text, int codePage) {
  size_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= text.size()) return false;
    char32_t c = text[i++];
    if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;  // a lone half of a pair is no character
    }
    *cp = c;
    return true;
  });
}

std::string CharactersToUtf8(std::u32string_view characters) {
  std::string out;
  for (char32_t cp : characters) {
    uint8_t bytes[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(bytes, n, 4, static_cast<UChar32>(cp), error);
    if (error) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
  }
  return out;
}

}  // namespace platform
