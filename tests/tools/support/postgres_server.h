// A PostgreSQL server of its own for one test: a new cluster in a temporary folder, listening
// only on a socket in that folder, stopped and removed at the end. As root (the servers refuse
// root) every server program runs as the user nobody, and the folder is given to that user.
#pragma once

#include <string>

#include "common/temp_dir.h"

namespace testing_support {

class PostgresServer {
 public:
  PostgresServer();   // initdb and start; Error() says what failed
  ~PostgresServer();  // stops the server
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Running() const { return running_; }
  const std::string& Error() const { return error_; }
  // A file name in the server's folder, readable by the server's user.
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Runs psql on the database with `arguments` (quoted for the shell); answers its exit status
  // and sets `out` to its standard output (and standard error after it).
  int Psql(const std::string& arguments, std::string& out) const;
  // Gives a file written by the test to the server's user.
  void Share(const std::string& path) const;
  // A libpq connection setting for the database `database` over the server's socket.
  std::string Conninfo(const std::string& database = "postgres") const;
  // Stops the server (fast shutdown: sessions are cut) and starts it again on the same folder.
  bool Stop();
  bool Start();

 private:
  int Run(const std::string& command, std::string& out) const;

  TempDir dir_;
  std::string as_user_;  // the setpriv prefix as root, else empty
  bool running_ = false;
  std::string error_;
};

}  // namespace testing_support
