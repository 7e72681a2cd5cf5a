// Writes the collation tables of the engine: for every locale of the language-driver table,
// the collation elements of the characters that single-byte code pages can hold, as read from
// the ICU collator of that locale, with their weights replaced by their ranks. Both builds
// compare keys with these tables, so an index made on one system is in the order the other
// expects, whatever collator (or none) the system has.
//
//   gen_collation OUTPUT
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Locale {
  uint32_t lcid;
  const char* icuName;
};

// The locales of the language-driver table (and a few neighbours), ascending by LCID; the same
// list as platform/collation.cpp.
constexpr Locale kLocales[] = {
    {0x401, "ar_SA"}, {0x402, "bg_BG"},  {0x404, "zh_TW"},
    {0x405, "cs_CZ"}, {0x406, "da_DK"},  {0x407, "de_DE"},
    {0x408, "el_GR"}, {0x409, "en_US"},  {0x40A, "es_ES@collation=traditional"},
    {0x40B, "fi_FI"}, {0x40C, "fr_FR"},  {0x40D, "he_IL"},
    {0x40E, "hu_HU"}, {0x40F, "is_IS"},  {0x410, "it_IT"},
    {0x411, "ja_JP"}, {0x412, "ko_KR"},  {0x413, "nl_NL"},
    {0x414, "nb_NO"}, {0x415, "pl_PL"},  {0x416, "pt_BR"},
    {0x419, "ru_RU"}, {0x41B, "sk_SK"},  {0x41D, "sv_SE"},
    {0x41E, "th_TH"}, {0x41F, "tr_TR"},  {0x804, "zh_CN"},
    {0x807, "de_CH"}, {0x809, "en_GB"},  {0x80C, "fr_BE"},
    {0x816, "pt_PT"}, {0xC04, "zh_HK"},  {0xC0A, "es_ES"},
    {0xC0C, "fr_CA"}, {0x100C, "fr_CH"}, {0x21004, "zh_SG@collation=stroke"},
};

// The single-byte code pages whose characters the tables cover.
constexpr const char* kPages[] = {"ibm-437",
                                  "ibm-737",
                                  "ibm-850",
                                  "ibm-852",
                                  "ibm-857",
                                  "ibm-860",
                                  "ibm-861",
                                  "ibm-862",
                                  "ibm-863",
                                  "ibm-865",
                                  "ibm-866",
                                  "windows-874",
                                  "windows-1250",
                                  "windows-1251",
                                  "windows-1252",
                                  "windows-1253",
                                  "windows-1254",
                                  "windows-1255",
                                  "windows-1256",
                                  "macintosh",
                                  "x-mac-greek",
                                  "x-mac-cyrillic",
                                  "x-mac-centraleurroman"};

struct Weights {
  uint32_t p;
  uint32_t s;
  uint32_t t;
  bool operator==(const Weights& o) const { return p == o.p && s == o.s && t == o.t; }
};

// The collation elements of `text`, each as full primary, secondary and tertiary weights (the
// iterator gives them in 32-bit halves), with the tertiary as this collator compares it.
std::vector<Weights> ElementsOf(UCollator* coll, const std::u16string& text, bool upperFirst) {
  std::vector<Weights> out;
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* it = ucol_openElements(coll, reinterpret_cast<const UChar*>(text.data()),
                                             static_cast<int32_t>(text.size()), &status);
  int32_t ce;
  while ((ce = ucol_next(it, &status)) != UCOL_NULLORDER && U_SUCCESS(status)) {
    const uint32_t u = static_cast<uint32_t>(ce);
    if ((u & 0xC0) == 0xC0 && !out.empty()) {  // continuation of the previous element
      Weights& w = out.back();
      w.p |= u >> 16;
      w.s |= (u >> 8) & 0xFF;
      w.t |= u & 0x3F;
      continue;
    }
    out.push_back(Weights{u & 0xFFFF0000u, (u >> 8 & 0xFF) << 8, (u & 0xFF) << 8});
  }
  ucol_closeElements(it);
  for (Weights& w : out) {
    if (!upperFirst) {
      w.t &= 0x3F3F;
    } else {
      w.t &= 0xFF3F;
      if (w.t > 0x100) w.t = w.s != 0 ? (w.t ^ 0xC000) : (w.t + 0x4000);
    }
  }
  return out;
}

struct LocaleData {
  uint32_t lcid;
  bool backwards;
  bool shifted;
  uint32_t variableTop;
  std::map<std::u16string, std::vector<Weights>> entries;  // characters and contractions
};

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_collation OUTPUT\n");
    return 1;
  }
  // The characters: ASCII, and every byte of the code pages read as ICU reads it (a byte a
  // page leaves undefined stands for the character of the same number).
  std::set<char16_t> chars;
  for (int c = 0; c < 0x100; ++c) chars.insert(static_cast<char16_t>(c));
  for (const char* page : kPages) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(page, &status);
    if (U_FAILURE(status)) {
      std::fprintf(stderr, "gen_collation: no converter %s\n", page);
      return 1;
    }
    for (int b = 0x80; b < 0x100; ++b) {
      const char byte = static_cast<char>(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      ucnv_reset(conv);
      ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
      const int32_t n = ucnv_toUChars(conv, out, 4, &byte, 1, &status);
      if (U_SUCCESS(status) && n == 1) chars.insert(out[0]);
    }
    ucnv_close(conv);
  }

  std::vector<LocaleData> locales;
  // Entry 0 is the root order; each locale then lists only what it changes.
  std::vector<std::pair<uint32_t, const char*>> all = {{0, "und"}};
  for (const Locale& l : kLocales) all.emplace_back(l.lcid, l.icuName);
  for (const auto& [lcid, name] : all) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* coll = ucol_open(name, &status);
    if (U_FAILURE(status)) {
      std::fprintf(stderr, "gen_collation: no collator %s\n", name);
      return 1;
    }
    LocaleData d;
    d.lcid = lcid;
    d.backwards = ucol_getAttribute(coll, UCOL_FRENCH_COLLATION, &status) == UCOL_ON;
    d.shifted = ucol_getAttribute(coll, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED;
    const bool upperFirst = ucol_getAttribute(coll, UCOL_CASE_FIRST, &status) == UCOL_UPPER_FIRST;
    d.variableTop = ucol_getVariableTop(coll, &status);
    for (char16_t c : chars) {
      const std::u16string s(1, c);
      d.entries[s] = ElementsOf(coll, s, upperFirst);
    }
    // Contractions among these characters, up to three long, and characters that weigh
    // differently after another one (read as a contraction of the two).
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(coll, contractions, nullptr, true, &status);
    const int32_t count = uset_getItemCount(contractions);
    for (int32_t i = 0; i < count; ++i) {
      UChar32 start, end;
      UChar str[8];
      status = U_ZERO_ERROR;
      const int32_t len = uset_getItem(contractions, i, &start, &end, str, 8, &status);
      if (len < 2 || len > 3) continue;
      std::u16string s(reinterpret_cast<char16_t*>(str), static_cast<size_t>(len));
      if (!std::all_of(s.begin(), s.end(), [&](char16_t c) { return chars.count(c) != 0; })) {
        continue;
      }
      d.entries[s] = ElementsOf(coll, s, upperFirst);
    }
    uset_close(contractions);
    ucol_close(coll);
    locales.push_back(std::move(d));
  }

  // Ranks: every weight is replaced by its place among all the weights of its level, which
  // keeps each locale's order and fits 16 bits.
  std::set<uint32_t> ps, ss, ts;
  for (const LocaleData& d : locales) {
    for (const auto& [text, ws] : d.entries) {
      for (const Weights& w : ws) {
        ps.insert(w.p);
        ss.insert(w.s);
        ts.insert(w.t);
      }
    }
  }
  // 0 stays rank 0: an element without a weight at a level is ignored at that level.
  ps.insert(0);
  ss.insert(0);
  ts.insert(0);
  ss.insert(0x0500);
  ts.insert(0x0500);
  auto rank = [](const std::set<uint32_t>& set, uint32_t v) {
    return static_cast<uint32_t>(std::distance(set.begin(), set.find(v)));
  };
  if (ps.size() > 0xFFFF || ss.size() > 0xFFFF || ts.size() > 0xFFFF) {
    std::fprintf(stderr, "gen_collation: too many weights\n");
    return 1;
  }

  std::string elements;
  std::string entries;
  std::string localeRows;
  size_t elementCount = 0;
  size_t entryCount = 0;
  const LocaleData& root = locales[0];
  for (size_t li = 0; li < locales.size(); ++li) {
    const LocaleData& d = locales[li];
    const size_t firstEntry = entryCount;
    for (const auto& [text, ws] : d.entries) {
      if (li != 0) {
        auto r = root.entries.find(text);
        if (r != root.entries.end() && r->second == ws) continue;
      }
      const size_t first = elementCount;
      for (const Weights& w : ws) {
        // Appended piece by piece: "{" + std::to_string(...) makes GCC 12 at -O3 warn of an
        // overlap (-Wrestrict) that cannot happen.
        elements.append("{").append(std::to_string(rank(ps, w.p))).append(",");
        elements.append(std::to_string(rank(ss, w.s))).append(",");
        elements.append(std::to_string(rank(ts, w.t))).append("},");
        if (++elementCount % 6 == 0) elements += "\n";
      }
      entries += "{{";
      for (size_t k = 0; k < 3; ++k) entries += Hex(k < text.size() ? text[k] : 0) + ",";
      entries += "}," + std::to_string(first) + "," + std::to_string(ws.size()) + "},";
      if (++entryCount % 4 == 0) entries += "\n";
    }
    // The highest primary rank that is variable (ignored in the shifted order).
    uint32_t variableRank = 0;
    for (uint32_t p : ps) {
      if (p != 0 && p <= d.variableTop) variableRank = rank(ps, p);
    }
    localeRows += "{" + Hex(d.lcid) + "," + std::to_string(firstEntry) + "," +
                  std::to_string(entryCount - firstEntry) + "," + (d.backwards ? "true" : "false") +
                  "," + (d.shifted ? "true" : "false") + "," + std::to_string(variableRank) +
                  "},\n";
  }

  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f,
               "// Generated by tools/gen-collation from the collators of ICU %s. Do not edit.\n"
               "// clang-format off\n",
               U_ICU_VERSION);
  std::fprintf(f, "inline constexpr uint16_t kCommonSecondary = %u;\n", rank(ss, 0x0500));
  std::fprintf(f, "inline constexpr uint16_t kCommonTertiary = %u;\n", rank(ts, 0x0500));
  std::fprintf(f, "inline constexpr uint32_t kPrimaryCount = %zu;\n", ps.size());
  std::fprintf(f, "inline constexpr CollationElement kElements[] = {\n%s};\n", elements.c_str());
  std::fprintf(f, "inline constexpr CollationEntry kEntries[] = {\n%s};\n", entries.c_str());
  std::fprintf(f, "inline constexpr CollationLocale kLocaleTables[] = {\n%s};\n",
               localeRows.c_str());
  // The simple lower-case mapping of the characters, where it changes them.
  std::string lowers;
  size_t lowerCount = 0;
  for (char16_t c : chars) {
    const UChar32 l = u_tolower(c);
    if (l == c || l > 0xFFFF) continue;
    lowers += "{" + Hex(c) + "," + Hex(static_cast<uint32_t>(l)) + "},";
    if (++lowerCount % 6 == 0) lowers += "\n";
  }
  std::fprintf(f, "inline constexpr LowerCasePair kLowerCase[] = {\n%s};\n", lowers.c_str());
  std::fprintf(f, "// clang-format on\n");
  std::fclose(f);
  return 0;
}
