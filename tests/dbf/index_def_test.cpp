// Index definitions and the supported-locale list.
#include "dbf/index/index_def.h"

#include <gtest/gtest.h>

#include "dbf/index/index_file.h"

namespace dbf {
namespace {

// Checks how TDbfIndexDef normalises and copies its values, which bit each index option takes, and
// which locales TLCIDList accepts. The parts are independent and share no state.
TEST(IndexDef, StoresNamesTrimmedAndUpperCased) {
  TDbfIndexDef def;
  def.SetIndexFile("  nom\t");
  // The outer blanks go and the inner ones stay; the accented byte 0xE9 is raised to 0xC9 like any
  // letter.
  def.SetSortField(" nom + pr\xE9nom ");
  EXPECT_EQ(def.IndexFile(), "NOM");
  EXPECT_EQ(def.SortField(), "NOM + PR\xC9NOM");
  def.SetOptions(IndexOptionBit(ixExpression) | IndexOptionBit(ixUnique));
  def.SetFromIndexFile(true);
  TDbfIndexDef copy;
  copy.Assign(def);
  EXPECT_EQ(copy.IndexFile(), "NOM");
  // 0x10 | 0x02 is 0x12: Assign carries the options over, but the from-file flag set above stays
  // behind.
  EXPECT_EQ(copy.Options(), 0x12);
  EXPECT_FALSE(copy.FromIndexFile());
}

TEST(IndexDef, OptionBitsAreTheStoredByte) {
  EXPECT_EQ(IndexOptionBit(ixPrimary), 0x01);
  EXPECT_EQ(IndexOptionBit(ixUnique), 0x02);
  EXPECT_EQ(IndexOptionBit(ixDescending), 0x04);
  EXPECT_EQ(IndexOptionBit(ixCaseInsensitive), 0x08);
  EXPECT_EQ(IndexOptionBit(ixExpression), 0x10);
  EXPECT_EQ(IndexOptionBit(ixNonMaintained), 0x20);
}

TEST(LcidList, HoldsTheUsersLocaleButNoMarkers) {
  EXPECT_TRUE(TLCIDList::Instance().Contains(0x40C));
  EXPECT_FALSE(TLCIDList::Instance().Contains(0));
  EXPECT_FALSE(TLCIDList::Instance().Contains(kUnknownLocale));
}

}  // namespace
}  // namespace dbf
