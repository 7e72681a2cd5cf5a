// One libpq connection of the server mode: statements with parameters only, results as text,
// failures as French messages, and a connection lost during use re-established at the next
// statement.
//
// Every value goes to the server as a parameter of the statement, never inside its text. A lost
// connection is reported once (EServerLost); the next statement connects again, and
// Generation() counts the connections made, so that what a session held on the server (its row
// locks, its LISTEN) can be taken again by its owner (OnConnected).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/recordset/db_errors.h"
#include "server/connection_setting.h"

struct pg_conn;
struct pg_result;

namespace server {

// The server could not be reached or was lost; the message names the host and the reason.
class EServerUnreachable : public dbf::EDatabaseError {
 public:
  using dbf::EDatabaseError::EDatabaseError;
};
class EServerLost : public dbf::EDatabaseError {
 public:
  using dbf::EDatabaseError::EDatabaseError;
};
// The server refused a statement (a constraint, a rule); the message gives its reason.
class EServerRefused : public dbf::EDatabaseError {
 public:
  using dbf::EDatabaseError::EDatabaseError;
};

using Param = std::optional<std::string>;  // none: SQL NULL

// The rows of one statement, as text (none for NULL).
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result);
  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  int64_t Int(int row, int column) const;
  int AffectedRows() const;

 private:
  std::shared_ptr<pg_result> result_;
};

class PgConnection {
 public:
  // Checks the setting (a refused one raises EDatabaseError with SettingFaultText) and
  // connects (EServerUnreachable).
  explicit PgConnection(const std::string& setting, Wording wording = Wording::kFrench);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  const std::string& Host() const { return host_; }
  // Runs one statement with its parameters; reconnects first when the connection was lost.
  PgResult Exec(const std::string& sql, const std::vector<Param>& params = {});
  // Runs `work` in one transaction: committed when it returns, rolled back when it throws.
  void InTransaction(const std::function<void()>& work);
  bool InTransaction() const { return in_transaction_; }

  // Connections made so far (1 after the constructor).
  int Generation() const { return generation_; }
  // Run after every connection made, the first one included (LISTEN, session locks).
  std::function<void()> OnConnected;
  // The server process of this session (notifications it sent itself carry it).
  int BackendPid() const;
  // Reads what the server sent without waiting; answers the channels of the notifications
  // from other sessions. A lost connection raises EServerLost.
  std::vector<std::string> TakeNotifications();
  // The socket to watch for notifications; -1 without a connection.
  int Socket() const;
  bool Connected() const;
  // Connects again when the connection was found lost (EServerUnreachable when it cannot).
  void EnsureConnected();

 private:
  void Connect();
  [[noreturn]] void Fail(pg_result* result, const std::string& sql);

  std::string Unreachable(const std::string& reason) const;
  std::string Lost(const std::string& reason) const;

  SettingCheck setting_;
  Wording wording_;
  std::string host_;
  pg_conn* conn_ = nullptr;
  int generation_ = 0;
  bool in_transaction_ = false;
};

}  // namespace server
