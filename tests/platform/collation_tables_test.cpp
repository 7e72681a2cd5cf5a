// The collation tables give the order of the locales' ICU collators: on the French names of the
// exam table, and on random texts of every single-byte code page for each locale whose script
// order the tables keep (see platform/collation.cpp for those they do not).
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/collation.h"

namespace platform {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

std::unique_ptr<UCollator, CollatorCloser> OpenIcu(uint32_t lcid, bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> c(ucol_open(LocaleNameOfLcid(lcid), &status));
  if (U_FAILURE(status)) return nullptr;
  if (ignoreCase) ucol_setStrength(c.get(), UCOL_SECONDARY);
  return c;
}

int IcuCompare(const UCollator* c, const std::string& a, const std::string& b, int codePage) {
  const std::u16string ua = CodePageToUtf16(a, codePage);
  const std::u16string ub = CodePageToUtf16(b, codePage);
  return ucol_strcoll(c, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                      reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
}

// Names that the collators of the systems order differently (hyphens, apostrophes, blanks,
// accents, case), in code page 1252.
const std::vector<std::string> kFrenchNames = {"VERGNE-LAURAGUAIS",
                                               "VERGNEA",
                                               "VERGNES",
                                               "D'ARTOIS",
                                               "DARTOIS",
                                               "DAA",
                                               "LE GOFF",
                                               "LEGOFF",
                                               "LEGA",
                                               "\xC9TIENNE",
                                               "ETIENNE",
                                               "\xC9tienne",
                                               "etienne",
                                               "DE LA TOUR",
                                               "DELATOUR",
                                               "O'NEIL",
                                               "ONEIL",
                                               "M\xDCLLER",
                                               "MULLER",
                                               "BOUCH\xC9",
                                               "BOUCHE",
                                               "BOUCHER",
                                               "\xC7"
                                               "A",
                                               "CZ",
                                               "L'HERMITE",
                                               "LHERMITE",
                                               "LE-NOIR",
                                               "LENOIR",
                                               "GR\xC2"
                                               "CE",
                                               "GRACE",
                                               "\xC6"
                                               "BERHARD",
                                               "ABERHARD",
                                               "C\xD4T\xC9",
                                               "COTE",
                                               "C\xD4TE",
                                               "COT\xC9",
                                               "",
                                               "DUPONT ",
                                               "DUPONT"};

TEST(CollationTables, FrenchNamesInTheOrderOfTheFrenchCollator) {
  for (uint32_t lcid : {0x40Cu, 0xC0Cu, 0x80Cu, 0x100Cu, 0x409u}) {
    for (bool ignoreCase : {false, true}) {
      auto icu = OpenIcu(lcid, ignoreCase);
      ASSERT_NE(icu, nullptr);
      for (const std::string& a : kFrenchNames) {
        for (const std::string& b : kFrenchNames) {
          EXPECT_EQ(Sign(CompareLocale(lcid, a, b, 1252, ignoreCase)),
                    Sign(IcuCompare(icu.get(), a, b, 1252)))
              << std::hex << lcid << " " << a << " / " << b << " ignoreCase " << ignoreCase;
        }
      }
    }
  }
}

// Random short texts over a few letters, blanks and punctuation (so that ties and contractions
// are met often) and any byte of the page.
std::string RandomText(std::mt19937& random) {
  static const char kCommon[] = "aAeEcChHlLsSnN-' ";
  std::string s;
  const int length = static_cast<int>(random() % 6);
  for (int i = 0; i < length; ++i) {
    s.push_back(random() % 4 == 0 ? static_cast<char>(random() % 256)
                                  : kCommon[random() % (sizeof kCommon - 1)]);
  }
  return s;
}

TEST(CollationTables, RandomTextsOfEveryPageInTheOrderOfEachCollator) {
  // The locales of the driver table whose script order the tables keep.
  const uint32_t lcids[] = {0x404, 0x405, 0x406, 0x407, 0x409, 0x40A, 0x40B,  0x40C, 0x40E,
                            0x40F, 0x410, 0x411, 0x412, 0x413, 0x414, 0x415,  0x416, 0x41B,
                            0x41D, 0x41F, 0x804, 0x809, 0xC04, 0xC0C, 0x21004};
  const int pages[] = {437, 850, 852, 857, 860, 861, 863, 865, 866, 737, 1250, 1251, 1252, 1254};
  std::mt19937 random(20261221);
  for (uint32_t lcid : lcids) {
    for (bool ignoreCase : {false, true}) {
      auto icu = OpenIcu(lcid, ignoreCase);
      ASSERT_NE(icu, nullptr) << std::hex << lcid;
      int differences = 0;
      for (int page : pages) {
        for (int n = 0; n < 1500; ++n) {
          const std::string a = RandomText(random);
          std::string b = RandomText(random);
          if (n % 2 == 0 && !a.empty()) {  // a near neighbour of a
            b = a;
            b[random() % b.size()] = RandomText(random).append("x")[0];
          }
          if (Sign(CompareLocale(lcid, a, b, page, ignoreCase)) !=
              Sign(IcuCompare(icu.get(), a, b, page))) {
            ++differences;
          }
        }
      }
      // One known case: the Spanish "ll" before a middle dot with case ignored.
      EXPECT_LE(differences, lcid == 0x40A ? 2 : 0) << std::hex << lcid << " " << ignoreCase;
    }
  }
}

// Russian and Bulgarian put Cyrillic before Latin, where the tables keep the root order of the
// scripts; texts in Cyrillic alone compare as their collators compare them.
TEST(CollationTables, CyrillicTextsInTheOrderOfTheCyrillicCollators) {
  std::mt19937 random(20261222);
  for (uint32_t lcid : {0x419u, 0x402u}) {
    for (bool ignoreCase : {false, true}) {
      auto icu = OpenIcu(lcid, ignoreCase);
      ASSERT_NE(icu, nullptr);
      int differences = 0;
      for (int n = 0; n < 5000; ++n) {
        std::string a, b;
        for (int i = static_cast<int>(random() % 6); i > 0; --i) a.push_back(0xC0 + random() % 64);
        for (int i = static_cast<int>(random() % 6); i > 0; --i) b.push_back(0xC0 + random() % 64);
        if (Sign(CompareLocale(lcid, a, b, 1251, ignoreCase)) !=
            Sign(IcuCompare(icu.get(), a, b, 1251))) {
          ++differences;
        }
      }
      EXPECT_EQ(differences, 0) << std::hex << lcid << " " << ignoreCase;
      // The one thing that differs: Latin sorts first here.
      EXPECT_LT(CompareLocale(lcid, "Z", "\xC0", 1251, ignoreCase), 0);
    }
  }
}

TEST(CollationTables, PrimaryStrengthAsTheCollator) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> icu(ucol_open("fr_FR", &status));
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(icu.get(), UCOL_PRIMARY);
  for (const std::string& a : kFrenchNames) {
    for (const std::string& b : kFrenchNames) {
      EXPECT_EQ(Sign(CompareLocalePrimary(0x40C, a, b, 1252)),
                Sign(IcuCompare(icu.get(), a, b, 1252)))
          << a << " / " << b;
    }
  }
}

TEST(CollationTables, LowerCaseAsUnicodeSays) {
  for (int page : {1252, 850, 437, 1250, 1251, 852, 866}) {
    const char16_t* table = SingleByteToUtf16Table(page);
    ASSERT_NE(table, nullptr);
    for (int b = 0; b < 256; ++b) {
      std::string text(1, static_cast<char>(b));
      if (!LowerCaseSingleByte(text, page)) continue;  // the page lacks the lower-case form
      EXPECT_EQ(table[static_cast<uint8_t>(text[0])], static_cast<char16_t>(u_tolower(table[b])))
          << page << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace platform
