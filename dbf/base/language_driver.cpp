// The language driver table and the lookups over it.
#include "dbf/base/language_driver.h"

#include <array>
#include <cctype>
#include <cstring>

#include "dbf/base/dbf_globals.h"

namespace dbf {
namespace {

// Translates between language driver IDs, code pages with locales, and driver names. A sparse list
// of rows is spread once into a 256-entry table indexed by ID, and the searches in both directions
// walk that table in rising ID order, so the last match wins. A table header is read without a
// search: by ID at one offset, or for dBase 7 by parsing the name's text. Code page 0 means that
// none was found, and UsedCodePage then puts the process default in its place.
struct Row {
  int id;
  uint16_t codePage;
  uint32_t locale;
  const char* namePart;
};

// Every ID that has an entry; all others are empty.
constexpr Row kRows[] = {
    {0x00, 0, 0x10000, nullptr}, {0x01, 437, 0x409, "US0"},     {0x02, 850, 0x809, "UK0"},
    {0x03, 1252, 0x809, "UK0"},  {0x04, 10000, 0x809, "UK0"},   {0x08, 865, 0x406, "DA0"},
    {0x09, 437, 0x413, "NL0"},   {0x0A, 850, 0x413, "NL0"},     {0x0B, 437, 0x40B, "FI0"},
    {0x0C, 850, 0x40B, "FI0"},   {0x0D, 437, 0x40C, "FR0"},     {0x0E, 850, 0x40C, "FR0"},
    {0x0F, 437, 0x407, "DE0"},   {0x10, 850, 0x407, "DE0"},     {0x11, 437, 0x410, "IT0"},
    {0x12, 850, 0x410, "IT1"},   {0x13, 932, 0x411, "JP0"},     {0x14, 850, 0x40A, "ES0"},
    {0x15, 437, 0x41D, "SV0"},   {0x16, 850, 0x41D, "SV1"},     {0x17, 865, 0x414, "NO0"},
    {0x18, 437, 0x40A, "ES1"},   {0x19, 437, 0x809, "UK0"},     {0x1A, 850, 0x809, "UK0"},
    {0x1B, 437, 0x409, "US0"},   {0x1C, 863, 0xC0C, "CF1"},     {0x1D, 850, 0xC0C, "CF1"},
    {0x1F, 852, 0x405, "CZ0"},   {0x20, 867, 0x405, "CZ0"},     {0x22, 852, 0x40E, "HDC"},
    {0x23, 852, 0x415, "PO0"},   {0x24, 860, 0x416, "PT0"},     {0x25, 850, 0x416, "PT0"},
    {0x26, 866, 0x419, "RU0"},   {0x37, 850, 0x409, "US0"},     {0x4D, 936, 0x804, "CN0"},
    {0x4E, 949, 0x412, "KO0"},   {0x4F, 950, 0x404, "TW0"},     {0x50, 874, 0x41E, "TH0"},
    {0x56, 932, 0x411, "JP1"},   {0x57, 1252, 0x0, "US0"},      {0x58, 1252, 0x809, "WE0"},
    {0x59, 1252, 0x40A, "ES0"},  {0x5E, 437, 0x407, "DE"},      {0x5F, 437, 0x414, "NO"},
    {0x60, 850, 0x414, "NO"},    {0x61, 1252, 0x407, "DE"},     {0x62, 1252, 0x414, "NO"},
    {0x64, 852, 0x405, "CZ0"},   {0x65, 866, 0x419, "RU0"},     {0x66, 865, 0x414, "NO"},
    {0x67, 861, 0x40F, "IC0"},   {0x68, 895, 0x405, "CZ0"},     {0x69, 620, 0x415, "PO1"},
    {0x6A, 737, 0x408, "GR0"},   {0x6B, 857, 0x41F, "TR0"},     {0x78, 950, 0xC04, "CH0"},
    {0x79, 949, 0x412, "KO0"},   {0x7A, 936, 0x21004, "CS0"},   {0x7B, 932, 0x411, "JP0"},
    {0x7C, 874, 0x41E, "TH0"},   {0x7D, 1255, 0x40D, "REW"},    {0x7E, 1256, 0x401, "AR0"},
    {0x85, 862, 0x40D, "REW"},   {0x86, 437, 0x408, "GR0"},     {0x87, 852, 0x41B, "SL0"},
    {0x88, 857, 0x41F, "TR0"},   {0x8E, 868, 0x402, "BGDB868"}, {0x96, 10007, 0x419, "RU0"},
    {0x97, 10029, 0x405, "CZ0"}, {0x98, 10006, 0x408, "GR0"},   {0x9B, 1250, 0x405, ""},
    {0x9C, 850, 0x405, ""},      {0xC8, 1250, 0x405, "CZ0"},    {0xC9, 1251, 0x419, "RU0"},
    {0xCA, 1254, 0x41F, "TR0"},  {0xCB, 1253, 0x408, "GR0"},
};

// Its name part is already the complete name. Built the usual way it would come out as
// "DB868BGDB868".
constexpr int kWholeNameId = 0x8E;

// Built on the first call and constant afterwards, so references to its entries stay valid while
// the process runs. Row IDs index the array unchecked and must stay within 0 to 255.
const std::array<LanguageDriver, 256>& Table() {
  static const std::array<LanguageDriver, 256> table = [] {
    std::array<LanguageDriver, 256> t{};
    for (const Row& r : kRows) t[r.id] = LanguageDriver{r.codePage, r.locale, r.namePart};
    return t;
  }();
  return table;
}

// Reads the decimal number at the start of `s` (0 when it starts with no digit).
int LeadingNumber(std::string_view s) {
  int n = 0;
  for (char c : s) {
    // The limit stops the number before it can overflow an int: n is at most 100000 when it is
    // multiplied. "437US0" stops at the U and gives 437.
    if (c < '0' || c > '9' || n > 100000) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The null test comes first because a string_view cannot be compared with a null pointer. An empty
// part matches entries whose name part is "", not those without one.
bool NamePartIs(const LanguageDriver& e, std::string_view part) {
  return e.namePart != nullptr && part == e.namePart;
}

}  // namespace

const LanguageDriver& LanguageDriverEntry(int id) {
  static const LanguageDriver kEmpty{};
  if (id < 0 || id > 255) return kEmpty;
  return Table()[static_cast<size_t>(id)];
}

bool IsDbaseLanguageDriverId(int id) { return id == 0 || (id >= 0x05 && id <= 0x5D); }

int LanguageDriverCodePage(int id) { return LanguageDriverEntry(id).codePage; }

int FindLanguageDriver(int codePage, uint32_t locale, bool preferFoxPro) {
  // The first walk wants both code page and locale, the second takes the locale alone. For 1252
  // and 0x40C the first finds nothing; the second meets 0x0D and 0x0E, and the later one stays.
  for (int walk = 0; walk < 2; ++walk) {
    const int c = walk == 0 ? codePage : 0;
    int dbaseId = -1;
    int foxProId = -1;
    for (int id = 0; id < 256; ++id) {
      const LanguageDriver& e = Table()[static_cast<size_t>(id)];
      if (e.locale != locale || (c != 0 && e.codePage != c)) continue;
      (IsDbaseLanguageDriverId(id) ? dbaseId : foxProId) = id;
    }
    int answer = 0;
    if (dbaseId >= 0) answer = dbaseId;
    // A FoxPro ID wins when it is preferred or stands alone. For 437 and 0x409 the candidates are
    // 0x1B (dBase) and 0x01 (FoxPro), so preferFoxPro decides between them.
    if (foxProId >= 0 && (dbaseId < 0 || preferFoxPro)) answer = foxProId;
    if (answer != 0 || walk == 1) return answer;
  }
  return 0;
}

std::string LanguageDriverName(int codePage, uint32_t locale, bool foxPro) {
  const int id = FindLanguageDriver(codePage, locale, foxPro);
  const LanguageDriver& e = LanguageDriverEntry(id);
  if (e.namePart == nullptr) return "";
  // The page comes from the argument, not from the entry, because the search may have settled for
  // another code page. 1252 with 0x409 finds 0x37, an entry of page 850, yet the name must be
  // "DBWINUS0".
  const std::string page = codePage == 1252 ? "WIN" : std::to_string(codePage);
  if (foxPro) return "FOX" + std::string(e.namePart) + page;
  if (id == kWholeNameId) return "BGDB868";
  return "DB" + page + e.namePart;
}

int LanguageDriverFromName(std::string_view name) {
  int codePage = 0;
  std::string_view part;
  if (name.substr(0, 2) == "DB") {
    const std::string_view page = name.substr(2, 3);
    if (page == "WIN") {
      codePage = 1252;
    } else if (page == "REW") {
      codePage = 1255;
    } else {
      codePage = LeadingNumber(page);
    }
    // The start is clamped because substr throws when it lies past the end; a short name gives an
    // empty part instead.
    part = name.substr(std::min<size_t>(5, name.size()), 3);
  } else if (name.substr(0, 3) == "FOX") {
    // In this form the two-character part comes before the page: "FOXDE437" splits into "DE" and
    // 437, which is ID 0x5E.
    const std::string_view page = name.substr(std::min<size_t>(5, name.size()));
    codePage = page.substr(0, 3) == "WIN" ? 1252 : LeadingNumber(page);
    part = name.substr(3, 2);
  } else {
    return 0;
  }
  int answer = 0;
  for (int id = 0; id < 256; ++id) {
    const LanguageDriver& e = Table()[static_cast<size_t>(id)];
    // Both the page and the part must match. "DB437US0" fits 0x01 and 0x1B, and the answer is
    // 0x1B.
    if (e.codePage == codePage && NamePartIs(e, part)) answer = id;
  }
  return answer;
}

int FileCodePageFromHeader(const uint8_t* header, size_t headerSize, bool dbase7) {
  if (!dbase7) return headerSize > 29 ? LanguageDriverCodePage(header[29]) : 0;
  constexpr size_t kNameOffset = 32;
  constexpr size_t kNameSize = 32;
  // The whole name field must be present, so a dBase 7 header needs at least 64 bytes here.
  if (headerSize < kNameOffset + kNameSize) return 0;
  const char* p = reinterpret_cast<const char*>(header + kNameOffset);
  // A name that fills all 32 bytes has no terminating zero, so its length is bounded by the field.
  const std::string_view name(p, strnlen(p, kNameSize));
  if (name.substr(0, 2) == "DB") {
    const std::string_view rest = name.substr(2);
    if (rest.substr(0, 3) == "WIN") return 1252;
    if (rest.substr(0, 6) == "HEBREW") return 1255;
    // The fourth character tells a four-digit page from a three-digit one: "1250" keeps all four,
    // while "437US0" has a U there and keeps three. The cast keeps bytes above 0x7F from reaching
    // isdigit as negative values.
    const bool fourDigits = rest.size() >= 4 && std::isdigit(static_cast<unsigned char>(rest[3]));
    return LeadingNumber(rest.substr(0, fourDigits ? 4 : 3));
  }
  if (name.substr(0, 3) == "FOX") {
    const std::string_view at37 = name.size() > 5 ? name.substr(5) : std::string_view();
    return at37.substr(0, 3) == "WIN" ? 1252 : LeadingNumber(at37);
  }
  return 0;
}

int UsedCodePage(int fileCodePage) {
  return fileCodePage != 0 ? fileCodePage : TDbfGlobals::Instance().DefaultCodePage();
}

}  // namespace dbf
