// The _DBASELOCK field: counter, time, date and the computer name cut to the field.
#include "dbf/table/lock_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/base/dbf_globals.h"
#include "platform/system_services.h"

namespace dbf {
namespace {

// Freezes the computer name and the clock, so that each byte of the lock field can be compared: a
// 2-byte counter, three bytes of time, three of date, then the name in what is left.
// MakeLockFieldInfo works out the layout and FillLockField writes it into the record. The globals
// are reloaded after the overrides change, in SetUp and again in TearDown.
class LockFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetComputerNameForTesting([] { return std::string("POSTE-ACCUEI"); });  // 12
    platform::SetLocalClockForTesting(
        [] { return platform::LocalDateTime{2024, 2, 29, 13, 45, 10, 0}; });
    TDbfGlobals::Instance().Reload();
  }
  void TearDown() override {
    platform::SetComputerNameForTesting(nullptr);
    platform::SetLocalClockForTesting(nullptr);
    TDbfGlobals::Instance().Reload();
  }
};

TEST_F(LockFieldTest, EighteenWideFieldShowsTenCharactersOfTheName) {
  std::vector<uint8_t> record(1 + 4 + 18, ' ');
  // Counter, time and date take 8 of the 18 bytes, which leaves 10 for a name of 12.
  const LockFieldInfo info = MakeLockFieldInfo(5, 18);
  EXPECT_EQ(info.nameLength, 10);
  record[5] = 0xFF;  // the counter goes on from whatever the bytes held
  record[6] = 0x01;
  FillLockField(record.data(), record.size(), info);
  // The counter is stored low byte first: 0x01FF + 1 is 0x0200, hence 00 02. The year counts from
  // 1900, so 2024 is 124.
  const std::vector<uint8_t> expected = {0x00, 0x02, 13, 45, 10, 124, 2, 29};
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.begin() + 13), expected);
  EXPECT_EQ(std::string(record.begin() + 13, record.end()), "POSTE-ACCU");
  EXPECT_EQ(std::string(record.begin(), record.begin() + 5), "     ");
  FillLockField(record.data(), record.size(), info);
  EXPECT_EQ(record[5], 0x01);
  EXPECT_EQ(record[6], 0x02);
}

TEST_F(LockFieldTest, WideFieldKeepsBlanksAfterTheName) {
  std::vector<uint8_t> record(1 + 24, 'x');
  const LockFieldInfo info = MakeLockFieldInfo(1, 24);
  EXPECT_EQ(info.nameLength, 12);
  FillLockField(record.data(), record.size(), info);
  EXPECT_EQ(std::string(record.begin() + 9, record.end()), "POSTE-ACCUEI    ");
}

TEST_F(LockFieldTest, FieldOutsideTheRecordOrTooNarrowIsLeftAlone) {
  std::vector<uint8_t> record(10, 'x');
  // A field of 8 at byte 5 would end at 13 in a record of 10, and a width of 6 cannot hold the 8
  // fixed bytes; neither call writes even a part.
  FillLockField(record.data(), record.size(), MakeLockFieldInfo(5, 8));
  FillLockField(record.data(), record.size(), MakeLockFieldInfo(1, 6));
  EXPECT_EQ(std::string(record.begin(), record.end()), "xxxxxxxxxx");
  EXPECT_EQ(MakeLockFieldInfo(1, 8).nameLength, 0);
}

}  // namespace
}  // namespace dbf
