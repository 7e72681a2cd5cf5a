// The few calls each operating system makes for the portable code of platform/: written once
// in platform/posix/ and once in platform/win32/, the build picks one. For platform/ alone.
//
// Everything above these calls (the test hooks, the caches, the steps of a change and its
// undo, the messages) is the same code on every system, in platform/*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_services.h"

namespace platform::os {

// ---- Clock, name, pause, regional settings ----

// The local date and time now, from the system's clock.
LocalDateTime ClockNow();

// The name of this machine as the system reports it, in UTF-8; empty when it cannot be had.
std::string MachineName();

// Waits `milliseconds` (nothing for 0 or less).
void Pause(int milliseconds);

// One of the user's regional settings as the system reports it: empty when the system says
// nothing (POSIX: the French settings stay).
enum class RegionalItem { kDecimalSeparator, kShortDateFormat };
std::string RegionalText(RegionalItem item);

// ---- Files, for the replacing of a set of files (file_replace.cpp) ----

// What a call answered: `number` 0 when it went well; else the error number callers see
// (EFileCopyError::ErrorNumber(), POSIX's numbers on every system) and the system's words.
struct CallResult {
  int number = 0;
  std::string reason;
  bool failed() const { return number != 0; }
};

// An open file: a descriptor on POSIX, a HANDLE on Windows; kNoFile is none on both.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class PathKind { kMissing, kRegularFile, kOther };

// What `path` names, without following a link (a link, a folder, a device: kOther).
CallResult KindOf(const std::string& path, PathKind* kind);
// Opens an existing file for reading; `regular` tells whether it is a regular file.
CallResult OpenToRead(const std::string& path, FileHandle* file, bool* regular);
// Makes a new file for writing; fails when the name exists.
CallResult CreateNew(const std::string& path, FileHandle* file);
// Reads up to `size` bytes at the file's position; `count` 0 at the end of the file.
CallResult ReadSome(FileHandle file, char* buffer, size_t size, size_t* count);
// Writes some of the `size` bytes (at least one when it goes well); `written` says how many.
CallResult WriteSome(FileHandle file, const char* data, size_t size, size_t* written);
// Puts the file's content on the disk.
CallResult SyncFile(FileHandle file);
CallResult CloseFile(FileHandle file);
// Renames `from` to `to`, replacing `to` when it exists, the new name on the disk as far as the
// system says so by itself (Windows: write-through; POSIX: SyncFolder after it).
CallResult Rename(const std::string& from, const std::string& to);
// Keeps the content of `path` under the new name `kept` as well: a hard link, or the file moved
// there (`moved`) where links cannot be made.
CallResult KeepAside(const std::string& path, const std::string& kept, bool* moved);
// Removes the file, best effort.
void Remove(const std::string& path);
// Puts the names of `folder` on the disk (nothing to do where renames are written through).
CallResult SyncFolder(const std::string& folder);
// This process's number, in decimal: part of names no other process uses at the same moment.
std::string ProcessNumber();

// ---- Code pages (code_page.cpp) ----

// The system's converter of one code page: an ICU converter on POSIX, the page's number on
// Windows. Each system defines it.
struct PageConverter;
struct PageConverterCloser {
  void operator()(PageConverter* converter) const;
};
using Converter = std::unique_ptr<PageConverter, PageConverterCloser>;

// The system's ANSI and OEM code pages.
int SystemAnsiCodePage();
int SystemOemCodePage();

// A new converter of `codePage`, or nullptr when the system cannot convert it. Never asked for
// 0 and below nor for the pages no system converts (IsDbaseOnlyCodePage).
Converter OpenConverter(int codePage);

// True for a page of one byte per character.
bool IsSingleByte(PageConverter& converter);

// Of a single-byte page: the UTF-16 character of one byte 0x80-0xFF; false when the page
// leaves the byte undefined.
bool DecodeByte(PageConverter& converter, uint8_t byte, char16_t* character);

// Of a single-byte page: the one byte the character (its UTF-16 units) becomes, with the
// system's best fit where it has one; false when it becomes no single byte.
bool EncodeByte(PageConverter& converter, std::u16string_view character, uint8_t* byte);

// Of any page: the bytes as UTF-16, U+FFFD for what cannot be decoded; empty when the system
// fails.
std::u16string DecodeText(PageConverter& converter, std::string_view bytes);

// Of any page: the text in the page, best fit or "?" for a character it lacks; empty when the
// system fails.
std::string EncodeText(PageConverter& converter, std::u16string_view text);

// Of a page of several bytes per character: appends the bytes of one character (its UTF-16
// units) when the page holds it exactly (no best fit, no fallback); false when it does not.
bool EncodeExactly(PageConverter& converter, std::u16string_view character, std::string* out);

}  // namespace platform::os
