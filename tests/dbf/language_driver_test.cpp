// The language driver table, the choice of an ID, dBase 7 names and the code page at open.
#include "dbf/base/language_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dbf {
namespace {

// Pins the driver table and the lookups around it: from an ID to its entry, from a code page and
// locale to an ID or a name, from a name back to an ID, and from header bytes to a code page. A
// lookup that finds nothing answers 0 or an empty text, and UsedCodePage turns a code page of 0
// into 1252.
TEST(LanguageDriverTest, TableEntries) {
  EXPECT_EQ(LanguageDriverEntry(0x0E).codePage, 850);
  EXPECT_EQ(LanguageDriverEntry(0x0E).locale, 0x40Cu);
  EXPECT_STREQ(LanguageDriverEntry(0x0E).namePart, "FR0");
  EXPECT_EQ(LanguageDriverEntry(0x00).locale, 0x10000u);
  // Null and empty differ: 0x9B has an entry with an empty name part, while null is also what an
  // ID without an entry gives.
  EXPECT_EQ(LanguageDriverEntry(0x00).namePart, nullptr);
  EXPECT_STREQ(LanguageDriverEntry(0x9B).namePart, "");
  EXPECT_EQ(LanguageDriverEntry(0x57).locale, 0u);
  EXPECT_EQ(LanguageDriverEntry(0x7A).locale, 0x21004u);
  EXPECT_EQ(LanguageDriverEntry(0xCB).codePage, 1253);
  // IDs without an entry are all zero.
  for (int id : {0x05, 0x06, 0x07, 0x1E, 0x21, 0x27, 0x5A, 0x63, 0x99, 0xCC, 0xFF}) {
    EXPECT_EQ(LanguageDriverEntry(id).codePage, 0) << id;
    EXPECT_EQ(LanguageDriverEntry(id).locale, 0u) << id;
    EXPECT_EQ(LanguageDriverEntry(id).namePart, nullptr) << id;
  }
  int entries = 0;
  for (int id = 0; id < 256; ++id) entries += LanguageDriverEntry(id).codePage != 0;
  EXPECT_EQ(entries, 76);  // every listed ID but 0
}

// ID 0 counts as dBase on its own; after it, the pairs 0x04/0x05 and 0x5D/0x5E mark both ends of
// the dBase range.
TEST(LanguageDriverTest, DbaseAndFoxProIds) {
  EXPECT_TRUE(IsDbaseLanguageDriverId(0));
  EXPECT_FALSE(IsDbaseLanguageDriverId(0x01));
  EXPECT_FALSE(IsDbaseLanguageDriverId(0x04));
  EXPECT_TRUE(IsDbaseLanguageDriverId(0x05));
  EXPECT_TRUE(IsDbaseLanguageDriverId(0x5D));
  EXPECT_FALSE(IsDbaseLanguageDriverId(0x5E));
  EXPECT_FALSE(IsDbaseLanguageDriverId(0xC8));
}

struct FindCase {
  const char* name;
  int codePage;
  uint32_t locale;
  // A preference, not a filter: German Windows asks with false and still gets 0x61, which lies
  // outside the dBase range.
  bool foxPro;
  int expected;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, Finds) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindLanguageDriver(c.codePage, c.locale, c.foxPro), c.expected);
}

// A driver for both code page and locale wins, and the locale alone is the fallback: 437 with
// 0x40C gives 0x0D, while 1251 with 0x40C ends at 0x0E. Code page 0 matches any, but an unknown
// locale gives 0 even with a known code page.
INSTANTIATE_TEST_SUITE_P(
    Drivers, FindTest,
    ::testing::Values(FindCase{"FrenchWindowsGets0E", 1252, 0x40C, false, 0x0E},
                      FindCase{"FrenchOem", 850, 0x40C, false, 0x0E},
                      FindCase{"FrenchDos", 437, 0x40C, false, 0x0D},
                      FindCase{"UsDosLastDbaseId", 437, 0x409, false, 0x1B},
                      FindCase{"UsDosFoxProOnlyWhenPreferred", 437, 0x409, true, 0x01},
                      FindCase{"GermanWindowsFoxProOnly", 1252, 0x407, false, 0x61},
                      FindCase{"CzechWindowsIsFoxPro", 1250, 0x405, false, 0xC8},
                      FindCase{"AnyCodePage", 0, 0x40C, false, 0x0E},
                      FindCase{"NoLocale", 1252, 0x12345, false, 0},
                      FindCase{"SecondWalkAnyPage", 1251, 0x40C, false, 0x0E}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageDriverTest, Names) {
  EXPECT_EQ(LanguageDriverName(1252, 0x409, false), "DBWINUS0");
  EXPECT_EQ(LanguageDriverName(437, 0x409, false), "DB437US0");
  // The name is DB, the code page and the entry's name part FR0; for 1252, WIN stands in place of
  // the number.
  EXPECT_EQ(LanguageDriverName(850, 0x40C, false), "DB850FR0");
  EXPECT_EQ(LanguageDriverName(868, 0x402, false), "BGDB868");
  EXPECT_EQ(LanguageDriverName(1252, 0x407, true), "FOXDEWIN");
  EXPECT_EQ(LanguageDriverName(437, 0x414, true), "FOXNO437");
  EXPECT_EQ(LanguageDriverName(1250, 0x405, false), "DB1250CZ0");
  EXPECT_EQ(LanguageDriverName(1252, 0x12345, false), "");
}

TEST(LanguageDriverTest, FromNames) {
  EXPECT_EQ(LanguageDriverFromName("DBWINUS0"), 0x57);
  EXPECT_EQ(LanguageDriverFromName("DB437US0"), 0x1B);
  EXPECT_EQ(LanguageDriverFromName("DB850FR0"), 0x0E);
  EXPECT_EQ(LanguageDriverFromName("DBREWREW"), 0x7D);
  EXPECT_EQ(LanguageDriverFromName("FOXDEWIN"), 0x61);
  EXPECT_EQ(LanguageDriverFromName("FOXNO850"), 0x60);
  EXPECT_EQ(LanguageDriverFromName("DB999XX0"), 0);
  EXPECT_EQ(LanguageDriverFromName("XYZ"), 0);
  EXPECT_EQ(LanguageDriverFromName(""), 0);
  EXPECT_EQ(LanguageDriverFromName("DB"), 0);
}

// The copy leaves out the terminator, so the zero fill ends the name; it has to fit in the 36
// bytes from offset 32.
std::vector<uint8_t> Dbase7Header(const char* name) {
  std::vector<uint8_t> h(68, 0);
  std::memcpy(h.data() + 32, name, std::strlen(name));
  return h;
}

TEST(LanguageDriverTest, CodePageAtOpen) {
  std::vector<uint8_t> h(32, 0);
  h[29] = 0x0E;
  EXPECT_EQ(FileCodePageFromHeader(h.data(), h.size(), false), 850);
  h[29] = 0x57;
  EXPECT_EQ(FileCodePageFromHeader(h.data(), h.size(), false), 1252);
  h[29] = 0x05;  // no entry: ANSI
  EXPECT_EQ(FileCodePageFromHeader(h.data(), h.size(), false), 0);
  EXPECT_EQ(UsedCodePage(0), 1252);
  EXPECT_EQ(UsedCodePage(850), 850);
  EXPECT_EQ(FileCodePageFromHeader(h.data(), 10, false), 0);

  // Digits after DB are taken as the code page itself, so DB8 gives 8, while WIN gives 1252.
  // BGDB868 gives 0 in spite of its digits.
  struct {
    const char* name;
    int expected;
  } names[] = {{"DBWINUS0", 1252},  {"DBHEBREW", 1255}, {"DB437US0", 437},
               {"DB1250CZ0", 1250}, {"DB8", 8},         {"FOXDEWIN", 1252},
               {"FOXNO852", 852},   {"BGDB868", 0},     {"", 0}};
  for (const auto& n : names) {
    const auto header = Dbase7Header(n.name);
    EXPECT_EQ(FileCodePageFromHeader(header.data(), header.size(), true), n.expected) << n.name;
  }
  // The name ends exactly at byte 40, so the 0 comes from the header length passed, not from a
  // name cut short.
  const auto shortHeader = Dbase7Header("DBWINUS0");
  EXPECT_EQ(FileCodePageFromHeader(shortHeader.data(), 40, true), 0);
}

}  // namespace
}  // namespace dbf
