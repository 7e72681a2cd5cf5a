// Code page conversion: the single-byte tables built once per page and kept for the run, the
// caches in front of them and the conversions without substitution, over the converters of
// platform/system_primitives.h (ICU on POSIX, MultiByteToWideChar on Windows).
#include "platform/code_page.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/system_primitives.h"

namespace platform {
namespace {

using os::Converter;

// The numbers tried when the installed code pages are listed.
constexpr int kCandidatePages[] = {
    437,   620,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,
    864,   865,   866,   867,   868,   869,   874,   895,   932,   936,   949,   950,   1250,
    1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  10000, 10006, 10007, 10029, 10081,
    20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 65001};

bool IsLeadSurrogate(char32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsTrailSurrogate(char32_t u) { return u >= 0xDC00 && u < 0xE000; }
bool IsSurrogate(char32_t u) { return u >= 0xD800 && u < 0xE000; }
// Both halves must have been checked by the caller. 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10)
// + 0x200 = U+1F600.
char32_t Supplementary(char32_t lead, char32_t trail) {
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

// The UTF-16 units of one character; empty past U+10FFFF.
std::u16string Utf16Units(char32_t cp) {
  // A surrogate value also passes through here unchanged, as one unit.
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  if (cp > 0x10FFFF) return std::u16string();
  // The inverse of Supplementary: U+1F600 less 0x10000 is 0xF600, whose high part 0x3D gives
  // 0xD83D and whose low ten bits 0x200 give 0xDE00.
  return std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                        static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
}

Converter OpenConverter(int codePage) {
  // The refusal sits here so that the installed check, the table builder and OpenOrThrow all agree
  // on which pages exist.
  if (codePage <= 0 || IsDbaseOnlyCodePage(codePage)) return nullptr;
  return os::OpenConverter(codePage);
}

[[noreturn]] void NotInstalled(int codePage) {
  throw std::invalid_argument("code page not installed: " + std::to_string(codePage));
}

// Called before TableFor by the throwing conversions, so that a null table afterwards means a page
// of several bytes per character and not a missing one.
void Require(int codePage) {
  if (!IsCodePageInstalled(codePage)) NotInstalled(codePage);
}

// Each call opens a converter of its own, which the caller owns, so conversions of multi-byte
// pages share no converter state between threads.
Converter OpenOrThrow(int codePage) {
  Converter c = OpenConverter(codePage);
  if (!c) NotInstalled(codePage);
  return c;
}

// Byte <-> UTF-16 tables of one single-byte code page.
struct SingleByteTable {
  // Filled by BuildTable and constant afterwards, so it is read without the mutex, and pointers
  // into it can be handed out.
  std::array<char16_t, 256> toUnicode{};
  // Grows while the program runs, as EncodeOne adds its answers; after the build it may be touched
  // only under the mutex.
  std::unordered_map<char32_t, uint8_t> fromUnicode;  // exact and best-fit mappings
  std::unordered_map<char32_t, uint8_t> exact;        // exact mappings only (bytes 0x80-0xFF)
  Converter converter;                                // for characters not met yet
  std::mutex mutex;
};

// Gives nullptr both for a page that cannot be opened and for one that is not single-byte; the
// callers tell the two apart through IsCodePageInstalled.
std::unique_ptr<SingleByteTable> BuildTable(int codePage) {
  Converter c = OpenConverter(codePage);
  if (!c || !os::IsSingleByte(*c)) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  for (int b = 0; b < 256; ++b) {
    // The byte's own number is the default. It stands for the whole lower half, where the
    // converter is not asked, and for upper bytes that fail to decode.
    char16_t u = static_cast<char16_t>(b);
    if (b >= 0x80) {
      char16_t decoded = 0;
      if (os::DecodeByte(*c, static_cast<uint8_t>(b), &decoded)) u = decoded;
    }
    table->toUnicode[b] = u;
  }
  // Counting down lets the lowest byte win when several bytes decode to the same character, since
  // later assignments overwrite earlier ones.
  for (int b = 255; b >= 0; --b) table->fromUnicode[table->toUnicode[b]] = static_cast<uint8_t>(b);
  for (int b = 255; b >= 0x80; --b) {
    // Characters below 0x80 are left out because ExactSingleByte answers them before it looks
    // here.
    if (table->toUnicode[b] >= 0x80) table->exact[table->toUnicode[b]] = static_cast<uint8_t>(b);
  }
  table->converter = std::move(c);
  return table;
}

SingleByteTable* TableFor(int codePage) {
  // The last page asked for by this thread: tables live for the whole run.
  thread_local int lastPage = 0;
  thread_local SingleByteTable* lastTable = nullptr;
  // The test for 0 keeps the initial state from passing as a remembered answer. A remembered
  // nullptr is a valid answer: the page has no table.
  if (codePage == lastPage && lastPage != 0) return lastTable;
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<SingleByteTable>> tables;
  // Held during the build too, so a page is built once even when several threads ask for it
  // together. BuildTable must therefore not call TableFor, which would lock the same mutex again.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(codePage);
  // A nullptr is stored as well, so a multi-byte page is not probed again. Entries are never
  // removed, which keeps the pointers remembered by each thread valid.
  if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
  lastPage = codePage;
  lastTable = it->second.get();
  return lastTable;
}

// The byte of a character the table has not met yet: the system's answer, or "?".
uint8_t EncodeOne(SingleByteTable& table, char32_t cp) {
  // Covers the lookup, the converter call and the insertion: another thread's insertion could
  // rehash the map during a search, and the converter is shared by all users of the table.
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.fromUnicode.find(cp);
  if (it != table.fromUnicode.end()) return it->second;
  uint8_t result = '?';
  const std::u16string units = Utf16Units(cp);
  // A value past U+10FFFF has no units and keeps the "?".
  if (!units.empty()) {
    uint8_t byte = 0;
    if (os::EncodeByte(*table.converter, units, &byte)) result = byte;
  }
  // A "?" is remembered like any other answer, so the system is asked once per character and page.
  table.fromUnicode[cp] = result;
  return result;
}

}  // namespace

int AnsiCodePage() { return os::SystemAnsiCodePage(); }
int OemCodePage() { return os::SystemOemCodePage(); }

bool IsCodePageInstalled(int codePage) {
  // Answering here also keeps the zeros that initially fill the thread's two slots from ever
  // matching.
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
  // The converter opened for the test is closed at once; only the yes or no is kept.
  if (it == known.end()) it = known.emplace(codePage, OpenConverter(codePage) != nullptr).first;
  // The newer answer moves to the second slot before it is overwritten. After 850 and then 1252
  // the slots hold 1252 and 850, and asking for the two in turn needs no lock.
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
  Require(codePage);
  if (SingleByteTable* table = TableFor(codePage)) {
    std::u16string out(bytes.size(), u'\0');
    // One unit per byte, read without a lock because toUnicode no longer changes.
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = table->toUnicode[static_cast<uint8_t>(bytes[i])];
    }
    return out;
  }
  Converter c = OpenOrThrow(codePage);
  return os::DecodeText(*c, bytes);
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
  Require(codePage);
  if (SingleByteTable* table = TableFor(codePage)) {
    std::string out;
    // An upper bound: each character gives one byte, and a surrogate pair uses two units for its
    // one character.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      char32_t cp = text[i++];
      // The index is already past the lead, so text[i] is the candidate trail. A lone half is not
      // joined and goes to EncodeOne as it is.
      if (IsLeadSurrogate(cp) && i < text.size() && IsTrailSurrogate(text[i])) {
        cp = Supplementary(cp, text[i]);
        ++i;
      }
      // ASCII skips EncodeOne and with it the lock, which matters for ordinary text.
      out.push_back(
          static_cast<char>(cp < 0x80 ? static_cast<uint8_t>(cp) : EncodeOne(*table, cp)));
    }
    return out;
  }
  Converter c = OpenOrThrow(codePage);
  return os::EncodeText(*c, text);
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
    // From 850 to 1252, byte 0x82 reads as U+00E9 and is encoded as 0xE9. Using EncodeOne, as
    // Utf16ToCodePage does, gives the same best fits and "?" as the path through UTF-16.
    const char16_t u = from->toUnicode[b];
    if (IsSurrogate(u)) return nullptr;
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
  // A remembered nullptr is returned too: it tells the caller that this pair has no byte map.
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
    // With the lock released, two threads may build the same pair. emplace keeps the entry that
    // arrived first and the other map is discarded, so pointers already given out stay valid.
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
      // Two steps per byte: from 850 via 1252, 0x82 maps to 0xE9, which reads as U+00E9. A
      // character missing from the middle page shows up as its best fit or "?", unlike in the
      // table of the first page alone.
      for (int b = 0; b < 256; ++b) (*built)[b] = via[map[b]];
    }
    lock.lock();
    // As in SingleByteMap, the first table stored wins, and a pair without one is remembered as
    // nullptr.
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
  // Reached for multi-byte pages and also for pages that are not installed, since both lack a map;
  // the calls here throw for the latter, the source page being checked first.
  return Utf16ToCodePage(CodePageToUtf16(bytes, fromCodePage), toCodePage);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  // 65001 is UTF-8, which is not single-byte, so this conversion goes through UTF-16 and the
  // length may change.
  return ConvertCodePage(bytes, codePage, 65001);
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  return ConvertCodePage(utf8, 65001, codePage);
}

// ---- Conversion without substitution ----

namespace {

// UTF-8 of one character, or U+FFFD's when it is none.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the first byte, the low six bits 0x29 into the
    // second.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The exact byte of a character in a single-byte page: one whose byte reads back as the
// character; 0x00-0x7F are ASCII in every page.
bool ExactSingleByte(const SingleByteTable& table, char32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    *out = static_cast<uint8_t>(cp);
    return true;
  }
  // Looks in exact and not in fromUnicode, which also holds best fits and "?" and would need the
  // mutex.
  auto it = table.exact.find(cp);
  if (it == table.exact.end()) return false;
  *out = it->second;
  return true;
}

// The bytes of one character in a page of several bytes per character; false when the page
// has no exact form for it.
bool ExactMultiByte(os::PageConverter& converter, char32_t cp, std::string* out) {
  const std::u16string units = Utf16Units(cp);
  if (units.empty()) return false;
  return os::EncodeExactly(converter, units, out);
}

// Shared by the UTF-8 and UTF-16 forms: `next` stores one character at a time and returns false at
// the end of the text. A refused character does not stop the loop, so the caller gets the complete
// list; the bytes then simply lack those characters.
template <typename NextCodePoint>
ExactConversion ConvertExactly(int codePage, NextCodePoint next) {
  Require(codePage);
  ExactConversion result;
  auto refuse = [&result](char32_t cp) {
    // The search keeps each refused character once, in order of first appearance.
    if (result.unconvertible.find(cp) == std::u32string::npos) result.unconvertible.push_back(cp);
  };
  const SingleByteTable* table = TableFor(codePage);
  Converter converter;
  // Opened once and used for all characters of the text.
  if (table == nullptr) converter = OpenOrThrow(codePage);
  char32_t cp = 0;
  while (next(&cp)) {
    if (table != nullptr) {
      uint8_t byte = 0;
      if (ExactSingleByte(*table, cp, &byte)) {
        result.bytes.push_back(static_cast<char>(byte));
      } else {
        refuse(cp);
      }
    } else if (cp == 0xFFFD || !ExactMultiByte(*converter, cp, &result.bytes)) {
      // U+FFFD is refused without asking the converter because `next` uses it to mark malformed
      // input; a page such as UTF-8 could encode it and hide the error.
      refuse(cp);
    }
  }
  return result;
}

}  // namespace

ExactConversion Utf8ToCodePageExact(std::string_view utf8, int codePage) {
  // Captured by reference, so the position carries over from one call of the lambda to the next.
  size_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= utf8.size()) return false;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    const uint8_t b0 = byte(i);
    size_t extra = 0;
    char32_t c = b0;
    // The high bits of the first byte give the number of bytes that follow, and the mask keeps its
    // payload bits.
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
    // Also refuses a sequence cut off by the end of the text, so the loop below cannot read past
    // it.
    bool valid = extra < 4 && i + extra < utf8.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valid = false;
      // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters either.
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the least value 0x80 of a two-byte form, and is refused. Testing
    // `valid` first also keeps an `extra` of 4 from indexing past kLeast.
    if (valid && (c < kLeast[extra] || c > 0x10FFFF || IsSurrogate(c))) valid = false;
    *cp = valid ? c : 0xFFFD;
    // Bad input advances by one byte only, so what follows is still read: C3 41 gives U+FFFD and
    // then "A".
    i += valid ? extra + 1 : 1;
    return true;
  });
}

ExactConversion Utf16ToCodePageExact(std::u16string_view text, int codePage) {
  size_t i = 0;
  return ConvertExactly(codePage, [&](char32_t* cp) {
    if (i >= text.size()) return false;
    char32_t c = text[i++];
    // Joins a pair before the page is asked, so a character beyond U+FFFF is converted or refused
    // as a whole.
    if (IsLeadSurrogate(c) && i < text.size() && IsTrailSurrogate(text[i])) {
      c = Supplementary(c, text[i]);
      ++i;
    } else if (IsSurrogate(c)) {
      c = 0xFFFD;  // a lone half of a pair is no character
    }
    *cp = c;
    return true;
  });
}

std::string CharactersToUtf8(std::u32string_view characters) {
  std::string out;
  // Suits ExactConversion::unconvertible: a U+FFFD listed there for malformed input is written as
  // EF BF BD.
  for (char32_t cp : characters) AppendUtf8(out, cp);
  return out;
}

}  // namespace platform
