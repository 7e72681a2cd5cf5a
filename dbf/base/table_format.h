// TableFormat: the level of a table file, recognised from its version byte at open.
#pragma once

#include <cstdint>

namespace dbf {

// tfDBase3: version byte 0x03/0x83 with language byte 0; tfDBase4: level 4 with a language
// byte; tfFoxPro: low three bits 2 or 5, or bits 4-6 equal to 3 (memo file ".fpt");
// tfDBase7: low three bits 4.
enum TableFormat : uint8_t { tfDBase3, tfDBase4, tfFoxPro, tfDBase7 };

}  // namespace dbf
