// TranslateText and the process-wide code page settings.
#include "dbf/base/translate_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbf/base/dbf_globals.h"

namespace dbf {
namespace {

TEST(TranslateTextTest, OemToAnsiAndBack) {
  // The unused tail of the array is zero, so the length -1 can stop at the terminator; the result
  // 3 leaves that terminator out.
  char buf[8] = "\x82t\x82";
  EXPECT_EQ(TranslateText(850, 1252, buf, -1, buf), 3);
  EXPECT_STREQ(buf, "\xE9t\xE9");
  EXPECT_EQ(TranslateText(1252, 850, buf, 3, buf), 3);
  EXPECT_STREQ(buf, "\x82t\x82");
}

TEST(TranslateTextTest, ExactlyTheGivenLength) {
  char src[] = "\x82\x82\x82";
  char dest[] = "XXXX";
  EXPECT_EQ(TranslateText(850, 1252, src, 2, dest), 2);
  // All four bytes are compared: the two X left show that nothing, not even a terminator, is
  // written past the given length.
  EXPECT_EQ(std::string(dest, 4), "\xE9\xE9XX");
}

TEST(TranslateTextTest, EqualPagesCopyOrLeaveInPlace) {
  // The literal is split because a hex escape takes every hex digit that follows, and a, b and c
  // are hex digits.
  char buf[] =
      "\x82"
      "abc";
  EXPECT_EQ(TranslateText(850, 850, buf, -1, buf), 4);
  EXPECT_STREQ(buf,
               "\x82"
               "abc");
  char dest[5] = {};
  EXPECT_EQ(TranslateText(1252, 1252, buf, 4, dest), 4);
  EXPECT_EQ(std::memcmp(dest, buf, 4), 0);
}

TEST(TranslateTextTest, ThroughUtf16) {
  char buf[] = "\xC0\xE9";  // windows-1251: cyrillic A, short i
  EXPECT_EQ(TranslateText(1251, 866, buf, 2, buf), 2);
  EXPECT_EQ(std::string(buf), "\x80\xA9");
  EXPECT_EQ(TranslateText(1252, 437, std::string("\xE9t\xE9")), "\x82t\x82");
}

TEST(TranslateTextTest, ShorterResultIsTerminated) {
  char buf[] = "\x82\xA0\x82\xA2";  // two Shift-JIS characters, four bytes
  EXPECT_EQ(TranslateText(932, 1252, buf, 4, buf), 2);
  // Two bytes replace four, so a terminator must follow them; without it the old third and fourth
  // bytes would still read as text.
  EXPECT_STREQ(buf, "??");
}

TEST(TranslateTextTest, PageNotInstalledWritesNothing) {
  char buf[] = "abc";
  EXPECT_EQ(TranslateText(12345, 1252, buf, 3, buf), 0);
  // A result of 0 leaves the caller's buffer as it was, while the string overload returns an empty
  // string, not its input.
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(TranslateText(12345, 1252, std::string("abc")), "");
}

TEST(TranslateTextTest, TranslationModes) {
  EXPECT_EQ(TranslationModeFor(1252), TranslationMode::kNone);
  EXPECT_EQ(TranslationModeFor(850), TranslationMode::kOem);
  // 437 is installed but is neither the ANSI page (1252) nor the OEM page (850) that the settings
  // test expects.
  EXPECT_EQ(TranslationModeFor(437), TranslationMode::kOther);
  EXPECT_EQ(TranslationModeFor(895), TranslationMode::kNotInstalled);
}

TEST(DbfGlobalsTest, Settings) {
  const TDbfGlobals& g = TDbfGlobals::Instance();
  EXPECT_EQ(g.DefaultCodePage(), 1252);
  EXPECT_EQ(g.CurrentCodePage(), 1252);
  EXPECT_EQ(g.CurrentLocale(), 0x40Cu);
  EXPECT_EQ(g.AnsiCodePage(), 1252);
  EXPECT_EQ(g.OemCodePage(), 850);
  EXPECT_TRUE(g.IsCodePageInstalled(850));
  EXPECT_FALSE(g.IsCodePageInstalled(895));
  EXPECT_EQ(g.ComputerNameLength(), static_cast<int>(g.ComputerName().size()));
  EXPECT_FALSE(g.ComputerName().empty());
}

}  // namespace
}  // namespace dbf
