// The replaceable regional settings and the system services hooks.
#include "platform/locale_settings.h"

#include <gtest/gtest.h>

#include "platform/system_services.h"

namespace platform {
namespace {

TEST(LocaleSettingsTest, FrenchByDefault) {
  EXPECT_EQ(CurrentLocaleSettings().decimalSeparator, ',');
  EXPECT_EQ(CurrentLocaleSettings().shortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(FormatShortDate(2024, 3, 5), "05/03/2024");
}

TEST(LocaleSettingsTest, DotLocaleReplacesAndRestores) {
  {
    ScopedLocaleSettings dot(LocaleSettings::English());
    EXPECT_EQ(CurrentLocaleSettings().decimalSeparator, '.');
    EXPECT_EQ(FormatShortDate(2024, 3, 5), "03/05/2024");
  }
  EXPECT_EQ(CurrentLocaleSettings().decimalSeparator, ',');
}

TEST(LocaleSettingsTest, ShortPatterns) {
  ScopedLocaleSettings s(LocaleSettings{0x40C, ',', "d.M.yy"});
  EXPECT_EQ(FormatShortDate(2009, 1, 7), "7.1.09");
}

TEST(SystemServicesTest, HooksReplaceAndRestore) {
  SetComputerNameForTesting([] { return std::string("POSTE-ACCUEIL"); });
  EXPECT_EQ(ComputerName(), "POSTE-ACCUEIL");
  SetComputerNameForTesting(nullptr);
  EXPECT_FALSE(ComputerName().empty());

  SetLocalClockForTesting([] { return LocalDateTime{2024, 2, 29, 13, 45, 10, 0}; });
  EXPECT_EQ(LocalNow().day, 29);
  SetLocalClockForTesting(nullptr);
  EXPECT_GE(LocalNow().year, 2024);
}

}  // namespace
}  // namespace platform
