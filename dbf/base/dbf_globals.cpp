// TDbfGlobals: gathers the code pages, the locale and the computer name from the platform.
#include "dbf/base/dbf_globals.h"

#include <algorithm>
#include <charconv>

#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/system_services.h"

namespace dbf {

TDbfGlobals& TDbfGlobals::Instance() {
  // The language runs the constructor once, even when several threads make the first call
  // together.
  static TDbfGlobals globals;
  return globals;
}

TDbfGlobals::TDbfGlobals() { Reload(); }

void TDbfGlobals::Reload() {
  // Emptied first, or a second call would append the list again.
  installedCodePages_.clear();
  for (const std::string& text : platform::InstalledCodePageTexts()) {
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number followed by other characters is no error to from_chars, so the end check is what
    // turns a text such as "850x" into -1. The entry is kept, one per reported text.
    if (ec != std::errc() || end != text.data() + text.size()) value = -1;
    installedCodePages_.push_back(value);
  }
  ansiCodePage_ = platform::AnsiCodePage();
  oemCodePage_ = platform::OemCodePage();
  defaultCodePage_ = ansiCodePage_;
  currentCodePage_ = ansiCodePage_;
  currentLocale_ = platform::UserDefaultLcid();
  computerName_ = platform::ComputerName();
  // Keeps at most 259 bytes, one less than the buffer constant.
  if (computerName_.size() > kComputerNameBuffer - 1) computerName_.resize(kComputerNameBuffer - 1);
}

bool TDbfGlobals::IsCodePageInstalled(int codePage) const {
  return std::find(installedCodePages_.begin(), installedCodePages_.end(), codePage) !=
         installedCodePages_.end();
}

}  // namespace dbf
