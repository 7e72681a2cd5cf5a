// The summary text, the key filters, the person filter and the error texts.
#include <gtest/gtest.h>

#include "app/base/error_handler.h"
#include "app/controls/key_filters.h"
#include "app/exam/exam_summary.h"
#include "dbf/base/errors.h"

namespace app {
namespace {

// The whole string is compared, so a changed label, blank or line end fails. The builder supplies
// labels and units itself: the member holds "160" and the text shows "160 cm". The blank in "l'
// examen" and the one after "Remarques" belong to the expected text, and no line end follows the
// remarks.
TEST(SummaryTest, ByteForByte) {
  // Initialisation goes by member position, so reordering SummaryTexts would put values under the
  // wrong labels. The figures agree with each other: 60 - 55,68 = 4,32.
  SummaryTexts t{"DURAND", "Paul",  "12/05/1980", "20/12/2026", "160",          "60",
                 "55,68",  "47,36", "64",         "4,32",       "Suivi mensuel"};
  EXPECT_EQ(BuildExamSummary(t),
            "Nom : DURAND\r\n"
            "Prénom : Paul\r\n"
            "Date de naissance : 12/05/1980\r\n"
            "Date de l' examen : 20/12/2026\r\n"
            "Taille : 160 cm\r\n"
            "Poids actuel : 60 kg\r\n"
            "Poids idéal : 55,68 kg\r\n"
            "Poids minimal : 47,36 kg\r\n"
            "Poids maximal : 64 kg\r\n"
            "Poids différentiel : 4,32 kg\r\n"
            "\r\n"
            "Remarques \r\n"
            "Suivi mensuel");
}

// With no values at all, labels, units and line ends still appear.
TEST(SummaryTest, EmptyRowEndsWithRemarksLabel) {
  const std::string text = BuildExamSummary(SummaryTexts{});
  // "Nom : " is six characters and the line end two, hence 8.
  EXPECT_EQ(text.substr(0, 8), "Nom : \r\n");
  // "Remarques " with its trailing blank is ten characters plus two for the line end; empty
  // remarks add nothing after it.
  EXPECT_EQ(text.substr(text.size() - 12), "Remarques \r\n");
  // Two blanks meet here: the one after the colon and the one before the unit, with the empty
  // value between them.
  EXPECT_NE(text.find("Taille :  cm\r\n"), std::string::npos);
}

// One key press: `text` is what the field already holds, `separator` the decimal sign in force,
// and `result` the key let through, or 0 when it is dropped.
struct NumberKeyCase {
  const char* name;
  char32_t key;
  const char32_t* text;
  char32_t separator;
  char32_t result;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberKeyCase; otherwise failures print the raw bytes of the struct.
void PrintTo(const NumberKeyCase& c, std::ostream* os) { *os << c.name; }

class NumberKeyTest : public ::testing::TestWithParam<NumberKeyCase> {};

TEST_P(NumberKeyTest, Filter) {
  const auto& c = GetParam();
  EXPECT_EQ(FilterNumberKey(c.key, c.text, c.separator), c.result);
}

// Control characters differ: 8 (backspace) passes, 22 (Ctrl+V) gives 0. Only the separator in
// force is limited to one: with ',' a '.' passes even after "60.", while with '.' the same key and
// text give 0. A ',' under '.' is dropped even in an empty field. The row names become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, NumberKeyTest,
    ::testing::Values(NumberKeyCase{"digit", U'7', U"", U',', U'7'},
                      NumberKeyCase{"backspace", 8, U"12", U',', 8},
                      NumberKeyCase{"letter", U'a', U"", U',', 0},
                      NumberKeyCase{"paste_shortcut", 22, U"", U',', 0},
                      NumberKeyCase{"minus", U'-', U"", U',', 0},
                      NumberKeyCase{"first_separator", U',', U"60", U',', U','},
                      NumberKeyCase{"second_separator", U',', U"60,5", U',', 0},
                      NumberKeyCase{"dot_twice", U'.', U"60.", U',', U'.'},
                      NumberKeyCase{"dot_locale_second_dot", U'.', U"60.", U'.', 0},
                      NumberKeyCase{"comma_under_dot_locale", U',', U"", U'.', 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second argument is the position of the key in the text; 0 is the start. An accented 'é' is
// left as typed even there, and so are capitals and digits.
TEST(FirstNameKeyTest, CapitalisesOnlyAtStart) {
  EXPECT_EQ(FilterFirstNameKey(U'p', 0), U'P');
  EXPECT_EQ(FilterFirstNameKey(U'p', 1), U'p');
  EXPECT_EQ(FilterFirstNameKey(U'é', 0), U'é');
  EXPECT_EQ(FilterFirstNameKey(U'P', 0), U'P');
  EXPECT_EQ(FilterFirstNameKey(U'3', 0), U'3');
}

// Values stand between double quotes, so an apostrophe needs no treatment. A double quote inside a
// value closes the literal and is joined on as '"' with +; one at the very end leaves no empty
// literal behind it.
TEST(PersonFilterTest, CompilesForEveryKindOfQuote) {
  EXPECT_EQ(BuildPersonFilter("DURAND", "Paul"), "NOM =\"DURAND\" AND PRENOM =\"Paul\"");
  EXPECT_EQ(BuildPersonFilter("D'ARC", "Jeanne"), "NOM =\"D'ARC\" AND PRENOM =\"Jeanne\"");
  EXPECT_EQ(BuildPersonFilter("LE \"GRAND\"", "Jo"),
            "NOM =\"LE \" + '\"' + \"GRAND\" + '\"' AND PRENOM =\"Jo\"");
  // An empty first name is compared with a single blank, not with "".
  EXPECT_EQ(BuildPersonFilter("DUPONT", ""), "NOM =\"DUPONT\" AND PRENOM =\" \"");
}

TEST(ErrorTextTest, FullStopAppendedWhenMissing) {
  EXPECT_EQ(ErrorBoxText("Division par zéro en virgule flottante"),
            "Division par zéro en virgule flottante.");
  EXPECT_EQ(ErrorBoxText("Record locked."), "Record locked.");
  // Empty text stays empty instead of becoming a lone full stop.
  EXPECT_EQ(ErrorBoxText(""), "");
}

// The exception carries message, table path and tag. The text shown is built from the last two,
// with the folder cut off: "/d/talvoren.dbf" becomes talvoren.dbf, also in the repair command.
TEST(ErrorTextTest, DamagedIndexNamesTheTableAndTheRepair) {
  const dbf::EIndexDamaged damaged("Tag NOM of table \"/d/talvoren.dbf\" is damaged (x).",
                                   "/d/talvoren.dbf", "NOM");
  const std::string text = ErrorText(damaged);
  EXPECT_NE(text.find("L'index des noms (NOM) de la table talvoren.dbf est endommagé"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("dbftool reindex talvoren.dbf"), std::string::npos) << text;
  // A plain engine error keeps its own message and gains just the full stop.
  EXPECT_EQ(ErrorText(dbf::EDbfError("Record locked")), "Record locked.");
}

TEST(ErrorTextTest, StartupFailureEndsWithMessage) {
  const std::string text =
      StartupFailureText(dbf::EDbfError("Open: file not found: \"/x/talvoren.dbf\"."));
  EXPECT_NE(text.find("EDbfError"), std::string::npos);
  // The message is exactly 40 characters with its full stop, so this also proves that no second
  // one is added.
  EXPECT_EQ(text.substr(text.size() - 40), "Open: file not found: \"/x/talvoren.dbf\".");
}

}  // namespace

// The engine's messages a user may meet, at the application's boundary: in French, the
// system's own French texts untouched.
struct UserTextCase {
  const char* name;
  const char* engine;
  const char* shown;
};

class UserTextTest : public ::testing::TestWithParam<UserTextCase> {};

TEST_P(UserTextTest, InFrenchWhereTheApplicationHasNoOtherText) {
  EXPECT_EQ(ErrorBoxText(GetParam().engine), GetParam().shown);
}

// The first five rows are translated with their values carried over: field TAILLE and width 3
// reappear, and paths stay whole between « ». Two rows begin alike with "Cannot open file", so the
// reason after the path decides the French sentence. The last three keep their wording; only "Grid
// contains no rows to print" gains a full stop.
INSTANTIATE_TEST_SUITE_P(
    Messages, UserTextTest,
    ::testing::Values(
        UserTextCase{"ValueTooWide", "Value 12345 does not fit in field \"TAILLE\" (N, width 3).",
                     "La valeur 12345 ne tient pas dans le champ TAILLE (3 caractères au plus)."},
        UserTextCase{"FileInUse",
                     "Cannot open file \"/d/talvoren.dbf\": it is in use by another process",
                     "Le fichier « /d/talvoren.dbf » est utilisé par un autre programme."},
        UserTextCase{"FileCannotBeOpened",
                     "Cannot open file \"/d/talvoren.mdx\": Permission denied",
                     "Le fichier « /d/talvoren.mdx » ne peut pas être ouvert : accès refusé."},
        UserTextCase{
            "DiskFull", "Write error on \"/d/talvoren.dbt\": No space left on device",
            "Erreur d'écriture dans le fichier « /d/talvoren.dbt » : le disque est plein."},
        UserTextCase{"ReadError", "Read error on \"/d/talvoren.dbf\": Input/output error",
                     "Erreur de lecture du fichier « /d/talvoren.dbf » : erreur d'entrée-sortie du "
                     "disque."},
        UserTextCase{"SpecificationTextStays", "Record locked.", "Record locked."},
        UserTextCase{"MissingTableStays", "Open: file not found: \"/d/talvoren.dbf\".",
                     "Open: file not found: \"/d/talvoren.dbf\"."},
        UserTextCase{"FullStopAdded", "Grid contains no rows to print",
                     "Grid contains no rows to print."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace app
