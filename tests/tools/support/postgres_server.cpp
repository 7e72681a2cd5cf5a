// Starting and stopping a private PostgreSQL server for the SQL export tests.
#include "tools/support/postgres_server.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace testing_support {

namespace {

// Drives a PostgreSQL cluster through shell commands, all of which pass through Run. The
// constructor creates the cluster and starts it; a failure there throws nothing but leaves its
// output in error_ and running_ false, so a test has to look before it connects.
constexpr char kBin[] = "/usr/lib/postgresql/15/bin/";

// Closes the quotes around an apostrophe and opens them again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

PostgresServer::PostgresServer() {
  if (dir_.path().empty()) {
    error_ = "no temporary folder";
    return;
  }
  if (geteuid() == 0) {
    as_user_ = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    // Needs as_user_ set first, as Share does nothing without it, and must come before initdb,
    // which creates the data folder in here as nobody.
    Share(dir_.path());
  }
  std::string out;
  const std::string data = dir_.File("data");
  if (Run(std::string(kBin) +
              "initdb --no-sync --auth=trust --username=postgres --encoding=UTF8 "
              "--locale=C -D " +
              Quoted(data),
          out) != 0) {
    error_ = "initdb failed: " + out;
    return;
  }
  if (!Start()) return;
}

bool PostgresServer::Start() {
  std::string out;
  const std::string options = "-c listen_addresses='' -c unix_socket_directories=" + dir_.path() +
                              " -c fsync=off -c full_page_writes=off";
  // With -l the server writes to its log instead of Run's pipe, which it would otherwise hold
  // open, keeping Run reading for as long as it lives.
  if (Run(std::string(kBin) + "pg_ctl -w -t 60 -D " + Quoted(dir_.File("data")) + " -l " +
              Quoted(dir_.File("server.log")) + " -o " + Quoted(options) + " start",
          out) != 0) {
    error_ = "the server did not start: " + out;
    return false;
  }
  running_ = true;
  return true;
}

bool PostgresServer::Stop() {
  if (!running_) return true;
  std::string out;
  // A failed stop leaves running_ true, so the destructor tries again.
  running_ =
      Run(std::string(kBin) + "pg_ctl -w -t 60 -m fast -D " + Quoted(dir_.File("data")) + " stop",
          out) != 0;
  return !running_;
}

std::string PostgresServer::Conninfo(const std::string& database) const {
  return "host=" + dir_.path() + " user=postgres dbname=" + database;
}

// Runs before dir_ is destroyed, so the server stops while its folder still exists.
PostgresServer::~PostgresServer() { Stop(); }

void PostgresServer::Share(const std::string& path) const {
  if (as_user_.empty()) return;
  std::error_code ec;
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_all |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add, ec);
  if (chown(path.c_str(), 65534, 65534) != 0) return;
}

int PostgresServer::Psql(const std::string& arguments, std::string& out) const {
  // ON_ERROR_STOP makes a failing script statement show in the exit status.
  return Run(std::string(kBin) + "psql -X -q -h " + Quoted(dir_.path()) +
                 " -U postgres -d postgres -v ON_ERROR_STOP=1 " + arguments,
             out);
}

int PostgresServer::Run(const std::string& command, std::string& out) const {
  out.clear();
  const std::string full = "cd " + Quoted(dir_.path()) + " && " + as_user_ + command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal gives -1, as does a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
