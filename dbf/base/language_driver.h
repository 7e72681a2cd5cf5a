// The language drivers: the table of the 256 language driver IDs of a table header (byte 29),
// the choice of an ID for a code page and locale, and dBase 7 language driver names.
//
// Each ID has a code page, a Windows locale identifier (LCID) and a name part of at most three
// characters used to build dBase 7 names. IDs without an entry are all zero and have no name
// part. ID 0 has none either; 0x8E stands for the whole name "BGDB868"; 0x9B and 0x9C have an
// empty name part. An ID is a dBase ID when it is 0 or lies in 0x05..0x5D; every other ID is a
// FoxPro ID (this only decides between two equally matching IDs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

struct LanguageDriver {
  uint16_t codePage = 0;
  uint32_t locale = 0;
  const char* namePart = nullptr;  // nullptr: no name part; "": an empty one
};

// The entry of an ID (0-255); an all-zero entry for IDs without one.
const LanguageDriver& LanguageDriverEntry(int id);

bool IsDbaseLanguageDriverId(int id);

// The code page of a language driver ID; 0 for an ID without an entry (read as ANSI).
int LanguageDriverCodePage(int id);

// The ID for a code page and locale (codePage 0 matches any code page); when no entry has
// both, any code page with that locale; 0 when none matches. With 1252 and 0x40C: 0x0E.
int FindLanguageDriver(int codePage, uint32_t locale, bool preferFoxPro);

// The dBase 7 language driver name for a code page and locale: "DBWINUS0" for 1252/0x409,
// "DB437US0" for 437/0x409; "FOX..." names with `foxPro`; empty when none can be built.
std::string LanguageDriverName(int codePage, uint32_t locale, bool foxPro);

// The ID a dBase 7 language driver name stands for ("DB" and "FOX" forms); 0 when none.
int LanguageDriverFromName(std::string_view name);

// The file code page of a table from its header, at open. dBase III, IV and FoxPro headers:
// the code page of the language driver ID at offset 29. dBase 7 headers (`dbase7`): from the
// language driver name at offset 32 ("DBWIN..." 1252, "DBHEBREW" 1255, "DB437..." 437,
// "DB1250..." 1250, "FOX??WIN" 1252, "FOX??852" 852; any other name 0). A header too short for
// the byte or name gives 0.
int FileCodePageFromHeader(const uint8_t* header, size_t headerSize, bool dbase7);

// The code page a table is used in: its file code page, or the default code page of the
// process (TDbfGlobals) when that is 0.
int UsedCodePage(int fileCodePage);

}  // namespace dbf
