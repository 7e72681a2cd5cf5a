// Typing into edits shaped by the key filters and the upper-case rule, key by key.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/controls/db_controls.h"
#include "app/controls/key_filters.h"
#include "support/typing.h"

namespace app {
namespace {

// Sends keys to a plain QLineEdit that has a KeyShaper attached and compares the text left in it.
// The shaper's flag raises letters, while its filter callback sees each key together with the
// edit's present text or caret, so a result depends on what was typed before. No form or table is
// needed.
struct TypingCase {
  const char* name;
  const char* typed;
  const char* shown;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class WeightTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(WeightTypingTest, CommaLocale) {
  QLineEdit edit;
  edit.setMaxLength(6);
  KeyShaper shaper(&edit, false);
  // The text is read again at each key: in "85,5," the first comma passes and the second is
  // dropped because one is already there.
  shaper.filter = [](char32_t key, QLineEdit& e) {
    return FilterNumberKey(key, e.text().toStdU32String(), U',');
  };
  QTest::keyClicks(&edit, QString::fromUtf8(GetParam().typed));
  EXPECT_EQ(edit.text().toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WeightTypingTest,
    ::testing::Values(TypingCase{"digits", "85", "85"}, TypingCase{"letters_dropped", "8a5b", "85"},
                      TypingCase{"separator_once", "85,5,", "85,5"},
                      TypingCase{"dots_kept", "60..5", "60..5"},
                      TypingCase{"minus_dropped", "-5", "5"},
                      TypingCase{"six_characters_at_most", "1234567", "123456"}),
    [](const auto& info) { return std::string(info.param.name); });

// Backspace goes through the same filter as the digits and must still reach the edit.
TEST(WeightTypingTest, BackspacePasses) {
  QLineEdit edit;
  KeyShaper shaper(&edit, false);
  shaper.filter = [](char32_t key, QLineEdit& e) {
    return FilterNumberKey(key, e.text().toStdU32String(), U',');
  };
  QTest::keyClicks(&edit, "85");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "8");
}

TEST(UpperCaseTypingTest, LettersRaised) {
  QLineEdit edit;
  KeyShaper shaper(&edit, true);
  TypeText(&edit, QString::fromUtf8("dupré d'arc"));
  EXPECT_EQ(edit.text(), QString::fromUtf8("DUPRÉ D'ARC"));
}

TEST(FirstNameTypingTest, OnlyTheFirstLetterRaised) {
  QLineEdit edit;
  KeyShaper shaper(&edit, false);
  // The caret decides, not the letter's place in a word: "a" at 0 becomes "A", "b" at 3 stays
  // small, and a leading "é" is left as typed.
  shaper.filter = [](char32_t key, QLineEdit& e) {
    return FilterFirstNameKey(key, e.cursorPosition());
  };
  QTest::keyClicks(&edit, "jean");
  EXPECT_EQ(edit.text(), "Jean");
  edit.setText("marie");
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, "a");
  EXPECT_EQ(edit.text(), "Amarie");
  edit.setCursorPosition(3);
  QTest::keyClicks(&edit, "b");
  EXPECT_EQ(edit.text(), "Amabrie");
  edit.setText(QString::fromUtf8(""));
  TypeText(&edit, QString::fromUtf8("émile"));
  EXPECT_EQ(edit.text(), QString::fromUtf8("émile"));
}

}  // namespace
}  // namespace app
