// TableFormat: the level of a table file, recognised from its version byte at open.
#pragma once

#include <cstdint>

namespace dbf {

// tfDBase3: version byte 0x03/0x83 with language byte 0; tfDBase4: level 4 with a language
// byte; tfFoxPro: low three bits 2 or 5, or bits 4-6 equal to 3, or 0xFB (memo file ".fpt");
// tfDBase7: low three bits 4.
enum TableFormat : uint8_t { tfDBase3, tfDBase4, tfFoxPro, tfDBase7 };

// The level's name as messages and dbftool's info give it.
inline const char* FormatName(TableFormat format) {
  switch (format) {
    case tfDBase3:
      return "dBase III";
    case tfDBase4:
      return "dBase IV";
    case tfFoxPro:
      return "FoxPro";
    case tfDBase7:
      return "dBase 7";
  }
  return "dBase";
}

// The FoxPro variant that the version byte of a table recognised as tfFoxPro names.
inline const char* FoxProVariantName(uint8_t versionByte) {
  switch (versionByte) {
    case 0x02:
      return "FoxBASE";
    case 0x30:
      return "Visual FoxPro";
    case 0x31:
      return "Visual FoxPro with auto-increment fields";
    case 0x32:
      return "Visual FoxPro with varchar or varbinary fields";
    case 0xF5:
      return "FoxPro 2 with memo fields";
    case 0xFB:
      return "FoxBASE with memo fields";
    default:
      return "FoxPro";
  }
}

}  // namespace dbf
