// dbftool's English for the engine's French texts, wherever they stand in a message.
#include "tools/dbftool/english_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the translation as a table: every row pairs an engine message with the English text
// expected for it, and one parameterized test compares the two exactly. The rows cover French
// texts standing alone or after a line and field prefix, and messages that must come back
// unchanged.
struct MessageCase {
  const char* name;
  std::string engine;
  std::string english;
};

class English : public ::testing::TestWithParam<MessageCase> {};

TEST_P(English, RewordsTheEnginesFrenchTexts) {
  EXPECT_EQ(dbftool::EnglishMessage(GetParam().engine), GetParam().english);
}

// In 'N'OM' the name itself holds an apostrophe, so it does not end at the next one. The
// "donn\xC3\xA9" literal is cut there because the hex escape would take the following "e" as
// another digit.
INSTANTIATE_TEST_SUITE_P(
    Messages, English,
    ::testing::Values(
        MessageCase{"FieldNotFound", "Champ 'NOMM' non trouv\xC3\xA9", "Field 'NOMM' not found"},
        MessageCase{"FieldWithAnApostrophe", "Champ 'N'OM' non trouv\xC3\xA9",
                    "Field 'N'OM' not found"},
        MessageCase{"AfterALineAndAField",
                    "line 5: Field TAILLE: 'xyz' n'est pas une valeur enti\xC3\xA8re correcte",
                    "line 5: Field TAILLE: 'xyz' is not a valid whole number"},
        MessageCase{"Date", "'32/13/2020' n'est pas une date correcte",
                    "'32/13/2020' is not a valid date"},
        MessageCase{"ReadOnly",
                    "Impossible de modifier un ensemble de donn\xC3\xA9"
                    "es en lecture seule",
                    "A read-only dataset cannot be changed"},
        MessageCase{"EnglishStaysAsItIs", "Record locked.", "Record locked."},
        MessageCase{"FileNamesStayAsTheyAre", "Open: file not found: \"/tmp/Champ 'x'.dbf\".",
                    "Open: file not found: \"/tmp/Champ 'x'.dbf\"."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
