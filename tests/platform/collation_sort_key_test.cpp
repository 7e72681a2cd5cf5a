// Sort keys: their byte order is the locale comparison's order, for every supported locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/collation.h"

namespace platform {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Deterministic texts: letters that form contractions (ch, ll, aa, cs, dz, ...), accents and
// case, blanks, punctuation, digits, the characters of the locale's single-byte page, combining
// marks, characters the tables do not hold (up to the top of the plane), repeats and texts
// padded with blanks as keys are.
std::vector<std::u16string> Texts(uint32_t lcid, int count) {
  std::u16string core =
      u"aAcChHlLdDzZsSeE\u00E9\u00C9\u00E8\u00EA\u00E0\u00C0\u00E6\u00C6"
      u"\u00F6\u00D6\u00E5\u00C5\u00F1\u00D1\u00DF \u00A0-'.,1 9";
  std::u16string rest =
      u"\u010D\u010C\u0142\u0141\u0151\u0150\u0131\u0130\u011F\u0436\u0416"
      u"\u0435\u0451\u0301\u0300\u0E01\u0E40\u0E48\u05D0\u03B1\u4E00\uAC00"
      u"\uFE40\uFF21\uFFEE\uFFFD\uFFFF\t\u0001";
  if (const char16_t* table = SingleByteToUtf16Table(LocaleAnsiCodePage(lcid))) {
    for (int b = 0x20; b < 0x100; ++b) rest.push_back(table[b]);
  }
  uint64_t state = 0x9E3779B97F4A7C15ull ^ lcid;
  const auto next = [&](uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  std::vector<std::u16string> texts = {u"", u" ", u"  "};
  while (static_cast<int>(texts.size()) < count) {
    const uint64_t kind = next(10);
    if (kind == 0 && !texts.empty()) {
      texts.push_back(texts[next(texts.size())]);  // an equal text
      continue;
    }
    std::u16string t;
    if (kind == 1 || kind == 2) {
      // One word in accents and case: the same letters, equal up to the accents or the case.
      const std::u16string variants[] = {u"cC\u00E7\u00C7", u"oO\u00F4\u00D4\u00F6", u"tT",
                                         u"eE\u00E9\u00C9\u00E8\u00EA", u"aA\u00E0\u00E2\u00E5"};
      const uint64_t length = 2 + next(5);
      for (uint64_t i = 0; i < length; ++i) {
        const std::u16string& v = variants[(i * 3 + (kind == 2 ? 1 : 0)) % 5];
        t.push_back(v[next(v.size())]);
      }
      texts.push_back(t);
      continue;
    }
    const uint64_t length = next(8);
    for (uint64_t i = 0; i < length; ++i) {
      const std::u16string& from = next(4) == 0 ? rest : core;
      t.push_back(from[next(from.size())]);
    }
    if (kind <= 3) t.resize(10, u' ');  // a key padded with blanks
    texts.push_back(t);
  }
  return texts;
}

std::string Key(uint32_t lcid, const std::u16string& text, bool ignoreCase) {
  std::string key;
  EXPECT_TRUE(AppendSortKeyUtf16(lcid, text, ignoreCase, key));
  return key;
}

TEST(CollationSortKey, OrdersAsTheComparisonInEveryLocale) {
  for (const uint32_t lcid : SupportedLcids()) {
    const std::vector<std::u16string> texts = Texts(lcid, 260);
    for (const bool ignoreCase : {false, true}) {
      std::vector<std::string> keys;
      for (const auto& t : texts) keys.push_back(Key(lcid, t, ignoreCase));
      // Every pair.
      int mismatches = 0;
      for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
          const int byCompare = Sign(CompareLocaleUtf16(lcid, texts[i], texts[j], ignoreCase));
          const int byKey = Sign(keys[i].compare(keys[j]));
          if (byCompare != byKey && ++mismatches <= 3) {
            ADD_FAILURE() << "locale " << std::hex << lcid << std::dec << " ignoreCase "
                          << ignoreCase << ": texts " << i << " and " << j << " compare "
                          << byCompare << ", their keys " << byKey;
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << "locale " << std::hex << lcid;
      // Both stable sorts give the same order.
      std::vector<size_t> byCompare(texts.size()), byKey(texts.size());
      for (size_t i = 0; i < texts.size(); ++i) byCompare[i] = byKey[i] = i;
      std::stable_sort(byCompare.begin(), byCompare.end(), [&](size_t a, size_t b) {
        return CompareLocaleUtf16(lcid, texts[a], texts[b], ignoreCase) < 0;
      });
      std::stable_sort(byKey.begin(), byKey.end(),
                       [&](size_t a, size_t b) { return keys[a] < keys[b]; });
      EXPECT_EQ(byCompare, byKey) << "locale " << std::hex << lcid;
    }
  }
}

TEST(CollationSortKey, WeightsOfEachLevelInTheirPlace) {
  // "a" < "A" by case only, "e" < "é" by accent only, "DU" < "DV" by letter: the letters first.
  EXPECT_LT(Key(0x40C, u"a", false), Key(0x40C, u"A", false));
  EXPECT_EQ(Key(0x40C, u"a", true), Key(0x40C, u"A", true));
  EXPECT_LT(Key(0x40C, u"e", true), Key(0x40C, u"\u00E9", true));
  EXPECT_LT(Key(0x40C, u"D\u00DB", false), Key(0x40C, u"dv", false));
  // Accents from the end in French (Canada): COTÉ after CÔTE; from the start in French.
  EXPECT_GT(Key(0xC0C, u"COT\u00C9", false), Key(0xC0C, u"C\u00D4TE", false));
  EXPECT_LT(Key(0x40C, u"COT\u00C9", false), Key(0x40C, u"C\u00D4TE", false));
  // A character the tables do not hold, past 0xFFFF once its place after the others is added.
  EXPECT_LT(Key(0x40C, u"\uFFFD", false), Key(0x40C, u"\uFFFF", false));
  EXPECT_LT(Key(0x40C, u"z", false), Key(0x40C, u"\uFFFF", false));
  std::string none = "x";
  EXPECT_FALSE(AppendSortKeyUtf16(0x10000, u"a", false, none));
  EXPECT_EQ(none, "x");
}

}  // namespace
}  // namespace platform
