// Reading and completing the connection setting with libpq's own parser.
#include "server/connection_setting.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

namespace server {

namespace {

// A host name is a socket folder when it is a path (libpq's own rule); an empty host list
// means libpq's default socket.
bool AllSockets(const std::string& hosts) {
  if (hosts.empty()) return true;
  size_t at = 0;
  // `<=` lets the empty entry after a trailing comma be seen too; an empty entry counts as a
  // socket. "/tmp,db1" passes "/tmp", goes on at 5 and returns false on "db1": one TCP host is
  // enough.
  while (at <= hosts.size()) {
    size_t next = hosts.find(',', at);
    if (next == std::string::npos) next = hosts.size();
    const std::string one = hosts.substr(at, next - at);
    if (!one.empty() && one[0] != '/' && one[0] != '@') return false;
    at = next + 1;
  }
  return true;
}

std::string Environment(const char* name) {
  // getenv gives null for an unset variable, which a std::string cannot be built from; unset and
  // empty become the same here.
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

SettingCheck CheckConnectionSetting(const std::string& setting) {
  SettingCheck check;
  char* error = nullptr;
  // The parser only splits the setting: it fills in no defaults and no environment values, which
  // is why PGHOST is looked up below.
  std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
      PQconninfoParse(setting.c_str(), &error), PQconninfoFree);
  if (!options) {
    check.fault = SettingFault::kUnreadable;
    // The message is libpq's memory, freed with PQfreemem once copied; it can be null when memory
    // ran out.
    if (error) {
      check.detail = error;
      PQfreemem(error);
      while (!check.detail.empty() && check.detail.back() == '\n') check.detail.pop_back();
    }
    return check;
  }
  std::string host, hostaddr;
  bool has_sslmode = false, has_keepalives = false;
  for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
    // The array lists every keyword libpq knows, up to a null keyword; those the setting leaves
    // out have a null value.
    if (!o->val) continue;
    const std::string keyword = o->keyword, value = o->val;
    if (keyword == "password") {
      check.fault = SettingFault::kPassword;
      // Drops the pairs gathered so far, so a refused setting hands back nothing to connect with.
      check.parameters.clear();
      return check;
    }
    if (keyword == "host") host = value;
    if (keyword == "hostaddr") hostaddr = value;
    if (keyword == "sslmode") has_sslmode = true;
    if (keyword == "keepalives") has_keepalives = true;
    check.parameters.emplace_back(keyword, value);
  }
  if (host.empty()) host = Environment("PGHOST");
  // hostaddr is a network address, so it means TCP whatever the host says.
  const bool tcp = !hostaddr.empty() || !AllSockets(host);
  // Given explicitly, this value also takes precedence over PGSSLMODE.
  if (tcp && !has_sslmode) check.parameters.emplace_back("sslmode", "require");
  if (tcp && !has_keepalives) {
    // A silent peer is probed after 30 s, then every 10 s, and given up after 3 lost probes: 30 +
    // 3 × 10 = 60 s.
    check.parameters.emplace_back("keepalives", "1");
    check.parameters.emplace_back("keepalives_idle", "30");
    check.parameters.emplace_back("keepalives_interval", "10");
    check.parameters.emplace_back("keepalives_count", "3");
  }
  // libpq lets the last of two equal keywords win, so these two, added at the end, override the
  // setting's own.
  check.parameters.emplace_back("client_encoding", "UTF8");
  check.parameters.emplace_back("application_name", "Talvoren");
  check.host = !host.empty() ? host : !hostaddr.empty() ? hostaddr : "socket local";
  return check;
}

// Gives an empty text when there is no fault. The password text is fixed and quotes nothing of the
// setting; the unreadable one ends with libpq's message, already without its line end.
std::string SettingFaultText(const SettingCheck& check, Wording wording) {
  if (wording == Wording::kEnglish) {
    switch (check.fault) {
      case SettingFault::kPassword:
        return "The connection setting must not hold a password: put it in libpq's password "
               "file (~/.pgpass, or the file PGPASSFILE names).";
      case SettingFault::kUnreadable:
        return "The connection setting cannot be read: " + check.detail;
      default:
        return {};
    }
  }
  switch (check.fault) {
    case SettingFault::kPassword:
      return "La connexion au serveur de données ne doit pas contenir de mot de passe : "
             "placez-le dans le fichier de mots de passe de libpq (~/.pgpass, ou le fichier que "
             "nomme PGPASSFILE)";
    case SettingFault::kUnreadable:
      return "La connexion au serveur de données est illisible : " + check.detail;
    default:
      return {};
  }
}

}  // namespace server
