// TKeyLayout::Fault: a key type and a key length that disagree are named, never compared.
#include "dbf/index/key_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "dbf/index/index_key.h"

namespace dbf {
namespace {

// Each case fills a key layout by hand and compares the whole text Fault() returns, so the wording
// of the messages is fixed here as well as the decision. An empty text means that key type,
// comparison, key length and entry length agree.
struct LayoutCase {
  const char* name;
  char keyType;
  TKeyComparison comparison;
  int keyLength;
  int keyRecordLength;
  const char* fault;  // "" when sound
};

class KeyLayoutFault : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyLayoutFault, NamesTheDisagreement) {
  const LayoutCase& c = GetParam();
  TKeyLayout layout;
  layout.keyType = c.keyType;
  layout.comparison = c.comparison;
  layout.keyLength = c.keyLength;
  layout.keyRecordLength = c.keyRecordLength;
  // With 4 bytes before the key, a key of 30 needs an entry of 34: 32 is too short, 36 will do.
  layout.entryHeaderSize = 4;
  EXPECT_EQ(layout.Fault(), c.fault);
}

// The comparison, not the type letter, sets the length: N passes with 12 bytes when packed and
// with 8 as a double. The wrong numeric lengths come in entries long enough to hold them, so only
// the length is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyLayoutFault,
    ::testing::Values(
        LayoutCase{"PackedOfTwelve", 'N', TKeyComparison::kPacked, kPackedKeySize, 16, ""},
        LayoutCase{"PackedOfEight", 'N', TKeyComparison::kPacked, 8, 12,
                   "key type N with key length 8 (its keys are packed numbers of 12 bytes)"},
        LayoutCase{"TypeZeroPackedOfEight", 0, TKeyComparison::kPacked, 8, 12,
                   "key type byte 0 with key length 8 (its keys are packed numbers of 12 bytes)"},
        LayoutCase{"DoubleOfEight", 'N', TKeyComparison::kDouble, kDoubleKeySize, 16, ""},
        LayoutCase{"DoubleOfTwelve", 'N', TKeyComparison::kDouble, 12, 20,
                   "key type N with key length 12 (its keys are numbers of 8 bytes)"},
        LayoutCase{"CharacterOfThirty", 'C', TKeyComparison::kBinary, 30, 36, ""},
        LayoutCase{"CharacterOfNone", 'C', TKeyComparison::kLocale, 0, 4,
                   "key type C with key length 0"},
        LayoutCase{"EntriesShorterThanTheirKeys", 'C', TKeyComparison::kBinary, 30, 32,
                   "key type C with key length 30 in entries of 32 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
