// TFormatRules: the rules of each table format and their choice from the version byte.
#include "dbf/base/format_rules.h"

namespace dbf {

namespace {

// Builds the set of rules for a table format and picks that format from a table's first bytes. Of
// starts from the member defaults of TFormatRules and changes just what differs per format, so
// dBase IV needs no assignments. Recognise chooses a format and hands the version byte on to Of,
// where it affects the header trailer.
constexpr uint8_t kFoxBaseWithMemo = 0xFB;  // FoxPro although its low three bits say 3
constexpr int kVfpBacklinkSize = 263;

bool IsVisualFoxPro(uint8_t version) { return version >= 0x30 && version <= 0x32; }

}  // namespace

TFormatRules TFormatRules::Of(TableFormat format, uint8_t version) {
  TFormatRules r;
  r.format = format;
  switch (format) {
    case tfDBase3:
      r.borrowedForms = true;
      r.terminatedMemos = true;
      r.memoVersionBits = 0x80;
      break;
    case tfDBase4:
      break;
    case tfFoxPro:
      r.descriptorFlags = true;
      r.headerTrailer = IsVisualFoxPro(version) ? kVfpBacklinkSize : 0;
      r.foxProForms = true;
      r.foxProMemo = true;
      r.memoVersionBits = 0xF0;
      r.foreignIndexFlag = true;
      break;
    case tfDBase7:
      r.fixedHeaderSize = 68;
      r.descriptorSize = 48;
      r.nameLength = 32;
      r.typeAt = 32;
      r.widthAt = 33;
      r.decimalsAt = 34;
      break;
  }
  return r;
}

bool TFormatRules::Recognise(uint8_t version, uint8_t languageDriver, TFormatRules& rules) {
  if (version == kFoxBaseWithMemo) {
    rules = Of(tfFoxPro, version);
    return true;
  }
  switch (version & 7) {
    case 2:
    case 5:
      rules = Of(tfFoxPro, version);
      return true;
    case 3:
      // The language driver byte counts only here: 0x03 with driver 0 is dBase III, with 0x1B
      // dBase IV.
      rules = Of(languageDriver != 0 ? tfDBase4 : tfDBase3, version);
      return true;
    case 4:
      rules = Of(tfDBase7, version);
      return true;
    default:
      // 0x30 and 0x31 arrive here, their low bits being 0 and 1; 0x32 was already taken by case 2.
      // On false, rules stays untouched.
      if ((version & 0x70) == 0x30) {
        rules = Of(tfFoxPro, version);
        return true;
      }
      return false;
  }
}

}  // namespace dbf
