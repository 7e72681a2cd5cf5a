// TDbfGlobals: the process-wide engine settings read once, when first needed.
//
// In order: the installed code pages (each reported text read as an integer, -1 when it is
// not one), the default code page (the ANSI code page, for tables whose code page is 0), the
// current code page and locale (for new tables), the computer name (for _DBASELOCK) and its
// length. The system's ANSI (1252) and OEM (850) code pages are read through it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

class TDbfGlobals {
 public:
  // The one object of the process, created at the first call.
  static TDbfGlobals& Instance();

  const std::vector<int>& InstalledCodePages() const { return installedCodePages_; }
  bool IsCodePageInstalled(int codePage) const;
  int DefaultCodePage() const { return defaultCodePage_; }
  int CurrentCodePage() const { return currentCodePage_; }
  uint32_t CurrentLocale() const { return currentLocale_; }
  const std::string& ComputerName() const { return computerName_; }
  int ComputerNameLength() const { return static_cast<int>(computerName_.size()); }
  int AnsiCodePage() const { return ansiCodePage_; }
  int OemCodePage() const { return oemCodePage_; }

  // Reads the settings again from the platform (tests that replace the computer name).
  void Reload();

  static constexpr int kComputerNameBuffer = 260;

 private:
  TDbfGlobals();

  std::vector<int> installedCodePages_;
  int defaultCodePage_ = 0;
  int currentCodePage_ = 0;
  uint32_t currentLocale_ = 0;
  std::string computerName_;
  int ansiCodePage_ = 0;
  int oemCodePage_ = 0;
};

}  // namespace dbf
