// Texts in CSV files meant for a spreadsheet: a text that the sheet would take for a formula
// ("=1+1", "=cmd|x", "+1", "-1", "@SUM(1)", a leading tab or carriage return) or for a value
// ("0012", "1,5", "05/06/1977", "VRAI") is written with a leading apostrophe, which the sheet
// shows as text; import takes the apostrophe off again, so that the text comes back as it was.
#pragma once

#include <string>

namespace dbftool {

// `text` with the apostrophe when the sheet would not show it as the text it is. A text that
// begins with an apostrophe that import would take off gets a second one.
std::string GuardedCellText(const std::string& text);
// The text GuardedCellText was given: a guarding apostrophe taken off.
std::string UnguardedCellText(const std::string& text);

}  // namespace dbftool
