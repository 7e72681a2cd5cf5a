// Taking dbftool's command lines apart: options with "=" or a separate value, "--", "-",
// negative numbers, the free argument, and the suggestions for mistyped words.
#include "tools/dbftool/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/dbftool/command.h"

namespace {

using dbftool::Arguments;
using dbftool::OptionSpec;
using dbftool::ParseArguments;
using Words = std::vector<std::string>;

const std::vector<OptionSpec> kOptions = {
    {"--csv", "FILE", ""}, {"--replace", nullptr, ""}, {"--keys", "FILE", ""}};

struct ParseCase {
  const char* name;
  Words args;
  int free_slot;
  Words positional;
  std::string csv;  // the value of --csv, "" when not given
  bool replace;
  bool help;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, GivesThePlainArgumentsAndTheOptions) {
  const ParseCase& c = GetParam();
  const Arguments a = ParseArguments(c.args, kOptions, c.free_slot);
  EXPECT_EQ(a.positional, c.positional);
  EXPECT_EQ(a.Value("--csv").value_or(""), c.csv);
  EXPECT_EQ(a.Has("--replace"), c.replace);
  EXPECT_EQ(a.help, c.help);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Parse,
    ::testing::Values(
        ParseCase{
            "SeparateValue", {"t.dbf", "--csv", "o.csv"}, -1, {"t.dbf"}, "o.csv", false, false},
        ParseCase{
            "ValueAfterEquals", {"--csv=o.csv", "t.dbf"}, -1, {"t.dbf"}, "o.csv", false, false},
        ParseCase{
            "EqualsInTheValue", {"t.dbf", "--csv=a=b.csv"}, -1, {"t.dbf"}, "a=b.csv", false, false},
        ParseCase{
            "ValueBeginningWithADash", {"t.dbf", "--csv", "-h"}, -1, {"t.dbf"}, "-h", false, false},
        ParseCase{"DashAloneIsPlain",
                  {"t.dbf", "--csv", "-", "-"},
                  -1,
                  {"t.dbf", "-"},
                  "-",
                  false,
                  false},
        ParseCase{"DoubleDashEndsOptions",
                  {"t.dbf", "--", "-h", "--replace"},
                  -1,
                  {"t.dbf", "-h", "--replace"},
                  "",
                  false,
                  false},
        ParseCase{"NegativeNumbersArePlain",
                  {"t.dbf", "-5", "-0,5", "-.5"},
                  -1,
                  {"t.dbf", "-5", "-0,5", "-.5"},
                  "",
                  false,
                  false},
        ParseCase{"HelpWhereAnOptionStands", {"t.dbf", "-h"}, -1, {"t.dbf"}, "", false, true},
        ParseCase{"FreeArgumentTakesHelpAsText",
                  {"t.dbf", "NOM", "-h"},
                  2,
                  {"t.dbf", "NOM", "-h"},
                  "",
                  false,
                  false},
        ParseCase{"FreeArgumentTakesAnUnknownDashWord",
                  {"t", "NOM", "-x"},
                  2,
                  {"t", "NOM", "-x"},
                  "",
                  false,
                  false},
        ParseCase{"OwnOptionInTheFreePlace",
                  {"t.dbf", "NOM", "--replace"},
                  2,
                  {"t.dbf", "NOM"},
                  "",
                  true,
                  false},
        ParseCase{"HelpBeforeTheFreePlace",
                  {"t.dbf", "-h", "NOM"},
                  2,
                  {"t.dbf", "NOM"},
                  "",
                  false,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Parse, QuietIsTakenByEveryCommand) {
  EXPECT_TRUE(ParseArguments({"t.dbf", "--quiet"}, kOptions).quiet);
  EXPECT_FALSE(ParseArguments({"t.dbf"}, kOptions).quiet);
}

struct WrongCase {
  const char* name;
  Words args;
  std::string message;
};

class WrongCall : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongCall, IsAUsageErrorThatSaysWhy) {
  try {
    ParseArguments(GetParam().args, kOptions);
    FAIL() << "no error";
  } catch (const dbftool::UsageError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrongCall,
    ::testing::Values(
        WrongCase{"UnknownOptionNearAKnownOne",
                  {"t", "--replce"},
                  "unknown option --replce (did you mean --replace?)"},
        WrongCase{"UnknownOptionWithEquals",
                  {"t", "--cvs=o"},
                  "unknown option --cvs (did you mean --csv?)"},
        WrongCase{"UnknownOptionFarFromAll", {"t", "--frobnicate"}, "unknown option --frobnicate"},
        WrongCase{"UnknownShortOption", {"t", "-x"}, "unknown option -x"},
        WrongCase{"FlagWithAValue", {"t", "--replace=yes"}, "--replace takes no value"},
        WrongCase{"ValueMissingAtTheEnd", {"t", "--keys"}, "--keys needs a value (FILE)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestWord, FindsTheCommandMeant) {
  const Words commands = {"dump", "edit", "export", "import", "index", "info", "list", "seek"};
  EXPECT_EQ(dbftool::NearestWord("exprot", commands), "export");
  EXPECT_EQ(dbftool::NearestWord("lsit", commands), "list");
  EXPECT_EQ(dbftool::NearestWord("improt", commands), "import");
  EXPECT_EQ(dbftool::NearestWord("frobnicate", commands), "");
  EXPECT_EQ(dbftool::NearestWord("export", commands), "");  // the word itself is no suggestion
}

}  // namespace
