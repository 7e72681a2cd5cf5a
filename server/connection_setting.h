// The connection setting of the server mode: a postgresql:// URI or a key=value conninfo, checked
// before use and completed with what the program always asks of libpq.
//
// Passwords are never part of our settings: libpq's password file (~/.pgpass, PGPASSFILE), its
// service file (PGSERVICE) and its environment are the places for them, as for psql. Health data
// crosses a network encrypted: a connection over TCP gets sslmode=require unless the setting
// names an sslmode itself; Unix sockets stay as they are. TCP keepalives are on, so that the
// server notices a workstation that vanished from the network (and frees its row locks) within
// about a minute.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace server {

enum class SettingFault {
  kNone,
  kUnreadable,  // libpq cannot read the setting (its message in `detail`)
  kPassword,    // the setting holds a password
};

struct SettingCheck {
  SettingFault fault = SettingFault::kNone;
  std::string detail;
  // The keywords and values to connect with (libpq's PQconnectdbParams form).
  std::vector<std::pair<std::string, std::string>> parameters;
  // The host the connection goes to, for messages: the setting's, PGHOST's, or the socket.
  std::string host;
};

SettingCheck CheckConnectionSetting(const std::string& setting);

// Who reads the messages: the application's French, or dbftool's English.
enum class Wording { kFrench, kEnglish };

// The text of a refused setting.
std::string SettingFaultText(const SettingCheck& check, Wording wording = Wording::kFrench);

}  // namespace server
