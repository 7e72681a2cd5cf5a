// The CSV reader over a stream: records that cross the reader's blocks, line ends and quotes
// split between two blocks, a byte order mark, Windows-1252 text, and the UTF-8 check.
#include "tools/dbftool/csv_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using dbftool::CsvReader;
using Record = std::vector<std::string>;

// Start has to run before the first Next, since it sets the separator and code page. Next refills
// the same record on each pass, and push_back stores a copy, so the reuse does not disturb earlier
// results.
std::vector<Record> ReadAll(const std::string& text, char separator = ',', int code_page = 0) {
  std::istringstream in(text);
  CsvReader reader(in);
  reader.Start(separator, code_page);
  std::vector<Record> records;
  Record record;
  while (reader.Next(record)) records.push_back(record);
  return records;
}

// Many records, some quoted with "" and line ends inside, so that every kind of character
// falls on the edge between two blocks somewhere.
TEST(CsvReader, RecordsAcrossBlocksComeWhole) {
  std::string text = "A,B\r\n";
  std::vector<Record> expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string a = "n" + std::to_string(i);
    const std::string b = i % 3 == 0 ? "say \"hi\"\r\nline " + std::to_string(i) : "x";
    // The file text doubles the inner quotes while the expected value has them single. Row 0 is
    // n0,"say ""hi""\r\nline 0" and must come back as n0 and say "hi"\r\nline 0, its inner \r\n
    // unchanged. Outside the quotes, even rows end in \n and odd ones in \r\n.
    text += a + ",\"" +
            (i % 3 == 0 ? std::string("say \"\"hi\"\"\r\nline ") + std::to_string(i)
                        : std::string("x")) +
            "\"" + (i % 2 ? "\r\n" : "\n");
    expected.push_back({a, b});
  }
  // 3u << 16 is 196608 bytes. A much shorter text could pass without meeting a block edge.
  ASSERT_GT(text.size(), 3u << 16);
  std::vector<Record> records = ReadAll(text);
  ASSERT_EQ(records.size(), expected.size() + 1);
  EXPECT_EQ(records[0], (Record{"A", "B"}));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(records[i + 1], expected[i]) << i;
}

TEST(CsvReader, ByteOrderMarkIsTakenOff) {
  std::istringstream in("\xEF\xBB\xBFNOM;AGE\nA;1\n");
  CsvReader reader(in);
  // The mark and the buffered text are asked for before Start, because Start needs the separator
  // that is detected from them.
  EXPECT_TRUE(reader.HadByteOrderMark());
  EXPECT_EQ(dbftool::DetectSeparator(reader.Buffered()), ';');
  reader.Start(';', 0);
  Record record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(record, (Record{"NOM", "AGE"}));
}

TEST(CsvReader, WindowsTextIsConvertedToUtf8) {
  // "été", "œuvre" and the euro sign in Windows-1252.
  const std::vector<Record> records = ReadAll(
      "NOM\n\xE9t\xE9\n\x9C"
      "uvre \x80\n",
      ',', 1252);
  ASSERT_EQ(records.size(), 3u);
  // Converted text grows: the three bytes E9 74 E9 become five, and the single byte 80 becomes
  // three.
  EXPECT_EQ(records[1][0], "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(records[2][0], "\xC5\x93uvre \xE2\x82\xAC");
}

TEST(CsvReader, AQuoteLeftOpenIsAnError) {
  // The last line end belongs to the open field, so the input runs out inside the quotes.
  EXPECT_THROW(ReadAll("A\n\"open\n"), std::runtime_error);
}

struct Utf8Case {
  const char* name;
  std::string text;
  bool utf8;
  // The answer when the text may stop inside a character. "a\xE2\x82" holds two bytes of a
  // three-byte character: false as a whole text, true as a first part.
  bool utf8_if_more_follows;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsTold) {
  EXPECT_EQ(dbftool::IsUtf8(GetParam().text), GetParam().utf8);
  EXPECT_EQ(dbftool::IsUtf8(GetParam().text, true), GetParam().utf8_if_more_follows);
}

// Overlong and Surrogate stay false in both columns, since no following byte can make them valid.
// Each name becomes part of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8,
                         ::testing::Values(Utf8Case{"Ascii", "abc", true, true},
                                           Utf8Case{"Accents", "\xC3\xA9t\xC3\xA9", true, true},
                                           Utf8Case{"Windows1252", "\xE9t\xE9", false, false},
                                           Utf8Case{"CutAtTheEnd", "a\xE2\x82", false, true},
                                           Utf8Case{"Overlong", "\xC0\xAF", false, false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false, false},
                                           Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
