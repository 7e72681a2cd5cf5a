// Date-time values read from damaged records: no text rather than a value that overflows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dbf/recordset/db_format.h"

namespace dbf {
namespace {

// Found by the table fuzz target: a date-time field of 2.79e56 ms was turned into a day
// number of type int.
TEST(DbFormatDamage, DateTimeBeyondTheCalendarHasNoText) {
  EXPECT_EQ(FormatDateTime(2.79031e+56), "");
  EXPECT_EQ(FormatDateTime(-1e300), "");
  EXPECT_EQ(FormatDateTime(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(FormatDateTime(std::numeric_limits<double>::infinity()), "");
}

}  // namespace
}  // namespace dbf
