// Conversion between the engine's text (the system's ANSI code page, 1252) and Qt's strings.
#pragma once

#include <QString>
#include <string>

namespace app {

QString FromAnsi(const std::string& text);
// Characters outside code page 1252 become "?".
std::string ToAnsi(const QString& text);

}  // namespace app
