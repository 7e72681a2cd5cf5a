// TFormatRules: what a table's format decides, in one place, chosen once when the table opens.
//
// The version byte v (and the language driver byte) name the format:
//
//   v                                   format     descriptors      fields            memo file
//   v & 7 = 2 or 5, v & 0x70 = 0x30,    FoxPro     32 bytes, flags  FoxPro forms      ".fpt",
//   or 0xFB                                        at byte 18                         big-endian
//   v & 7 = 3, language driver not 0    dBase IV   32 bytes         dBase IV letters  ".dbt"
//   v & 7 = 3, language driver 0        dBase III  32 bytes         dBase letters,    ".dbt",
//                                                                   borrowed forms    terminated
//   v & 7 = 4                           dBase 7    48 bytes after   dBase letters     ".dbt"
//                                                  a 68-byte header
//   anything else                       "Invalid DBF file."
//
// FoxPro forms: I Y B T V Q 0 W P in their binary FoxPro meaning, M G W of 4 bytes a binary
// block number; these keep the width the file gives them and are only read. Borrowed forms:
// letters a dBase III table gives no meaning of its own (Y, and T of 8 bytes) read in the
// FoxPro forms other readers give them, only read. Visual FoxPro (0x30 to 0x32) keeps a
// 263-byte block after the terminator inside the header. In a FoxPro table the production
// index flag names the other program's index (".cdx"): it is neither this engine's missing
// index nor cleared.
#pragma once

#include <cstdint>

#include "dbf/base/table_format.h"

namespace dbf {

struct TFormatRules {
  TableFormat format = tfDBase4;
  // Header and descriptors.
  int fixedHeaderSize = 32;
  int descriptorSize = 32;
  int nameLength = 11;
  int typeAt = 11;
  int widthAt = 16;
  int decimalsAt = 17;
  bool descriptorFlags = false;  // byte 18: 0x01 system field, 0x02 may hold null
  int headerTrailer = 0;         // bytes inside the header after the terminator
  // Fields.
  bool foxProForms = false;
  bool borrowedForms = false;
  // Memo file.
  bool foxProMemo = false;         // ".fpt", big-endian header and block headers
  bool terminatedMemos = false;    // the dBase III form: 512-byte blocks, memos end with 0x1A
  uint8_t memoVersionBits = 0x88;  // OR-ed into a new table's version byte with memo fields
  // Production index flag.
  bool foreignIndexFlag = false;  // the flag names another program's index

  // The rules of a format (a new table's, or one recognised before).
  static TFormatRules Of(TableFormat format, uint8_t version = 0);
  // The rules the version byte and the language driver byte name; false for a version byte of
  // no known format.
  static bool Recognise(uint8_t version, uint8_t languageDriver, TFormatRules& rules);
  // The file extension of the memo file.
  const char* MemoExtension() const { return foxProMemo ? ".fpt" : ".dbt"; }
};

}  // namespace dbf
