// The libpq connection: connect, statements with parameters, transactions, notifications.
#include "server/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace server {

namespace {

// libpq's message on one line: its line breaks and tabs become single blanks.
std::string Trimmed(const char* text) {
  // Leading blanks are dropped because nothing is added while s is empty, and a run of blanks
  // gives one: "a\n\tb" becomes "a b". A null text gives an empty string.
  std::string s;
  for (const char* p = text ? text : ""; *p; ++p) {
    const bool blank = *p == '\n' || *p == '\t' || *p == ' ';
    if (!blank) {
      s += *p;
    } else if (!s.empty() && s.back() != ' ') {
      s += ' ';
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// The result is shared by the copies of a PgResult, and the last one to go frees it with PQclear.
PgResult::PgResult(pg_result* result) : result_(result, PQclear) {}
int PgResult::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
int PgResult::Columns() const { return result_ ? PQnfields(result_.get()) : 0; }
bool PgResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}
// libpq gives an empty value for NULL, so only IsNull tells NULL from an empty text. The row and
// column must exist in the result.
std::string PgResult::Text(int row, int column) const {
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}
// Results arrive as text, so the number is parsed here; NULL and an empty text both give 0.
int64_t PgResult::Int(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}
int PgResult::AffectedRows() const { return result_ ? std::atoi(PQcmdTuples(result_.get())) : 0; }

PgConnection::PgConnection(const std::string& setting, Wording wording)
    : setting_(CheckConnectionSetting(setting)), wording_(wording) {
  if (setting_.fault != SettingFault::kNone)
    throw dbf::EDatabaseError(SettingFaultText(setting_, wording_));
  host_ = setting_.host;
  Connect();
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

void PgConnection::Connect() {
  if (conn_) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
  std::vector<const char*> keywords, values;
  for (const auto& [k, v] : setting_.parameters) {
    keywords.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // libpq reads the two arrays in parallel up to the null entry. The pointers lead into setting_,
  // which outlives the call.
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    // A failed attempt still leaves a connection object to free. Its message is copied first
    // because PQfinish releases the memory it lies in.
    const std::string reason = conn_ ? Trimmed(PQerrorMessage(conn_)) : "mémoire insuffisante";
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw EServerUnreachable(Unreachable(reason));
  }
  // The server's notices ("already exists, skipping") are for people at a console.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  in_transaction_ = false;
  // Counted before OnConnected runs, since the callback may ask for Generation() and already send
  // statements on the new connection. During the constructor no callback can be set yet, so an
  // owner does that work for the first session itself.
  ++generation_;
  if (OnConnected) OnConnected();
}

std::string PgConnection::Unreachable(const std::string& reason) const {
  if (wording_ == Wording::kEnglish) {
    return "Cannot reach the database server \"" + host_ + "\": " + reason;
  }
  return "Impossible de joindre le serveur de données « " + host_ + " » : " + reason;
}

std::string PgConnection::Lost(const std::string& reason) const {
  if (wording_ == Wording::kEnglish) {
    return "The connection to the database server \"" + host_ + "\" was lost (" + reason +
           "); nothing was written";
  }
  return "La connexion au serveur de données « " + host_ + " » a été perdue (" + reason +
         ") ; rien n'a été enregistré, la prochaine action la rétablira";
}

// This reads libpq's own state and sends nothing: a connection that broke silently still counts as
// connected until a statement or a read fails on it.
bool PgConnection::Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void PgConnection::EnsureConnected() {
  if (Connected()) return;
  if (in_transaction_) {
    // A transaction cannot continue on a new connection: the work it did is gone with the old.
    throw EServerLost(
        Lost(wording_ == Wording::kEnglish
                 ? "the transaction's work went with the old connection"
                 : "le travail de la transaction est parti avec l'ancienne connexion"));
  }
  Connect();
}

void PgConnection::Fail(pg_result* result, const std::string& /*sql*/) {
  // The message and the state are both read before PQclear, because the message belongs to the
  // result. The state then decides the exception: a broken connection gives EServerLost, a working
  // one EServerRefused.
  const std::string reason = Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  const bool lost = PQstatus(conn_) != CONNECTION_OK;
  if (result) PQclear(result);
  if (lost) {
    throw EServerLost(Lost(reason));
  }
  throw EServerRefused(wording_ == Wording::kEnglish
                           ? "The server refused the operation: " + reason
                           : "Le serveur de données a refusé l'opération : " + reason);
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<Param>& params) {
  EnsureConnected();
  std::vector<const char*> values;
  values.reserve(params.size());
  // The array borrows the strings of params, which must stay alive until the call returns; a null
  // pointer stands for SQL NULL.
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  // No parameter types are given, so the server infers them, and statements add casts such as
  // $1::bigint where that matters. This call takes a single statement per text, which is why
  // EnsureExamSchema splits its script.
  pg_result* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  // Fail frees the result and throws; otherwise PgResult takes it over, so it is freed once on
  // either path.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, sql);
  return PgResult(result);
}

void PgConnection::InTransaction(const std::function<void()>& work) {
  Exec("BEGIN");
  // Set after BEGIN, so that BEGIN itself may still reconnect, while a loss noticed by a later
  // statement raises EServerLost instead of continuing outside the transaction. Calls must not be
  // nested: the inner COMMIT would end the outer work.
  in_transaction_ = true;
  try {
    work();
    Exec("COMMIT");
    in_transaction_ = false;
  } catch (...) {
    in_transaction_ = false;
    if (Connected()) {
      // Sent with PQexec directly and its outcome ignored, so that a failing ROLLBACK cannot
      // replace the exception being passed on.
      pg_result* r = PQexec(conn_, "ROLLBACK");
      if (r) PQclear(r);
    }
    throw;
  }
}

int PgConnection::BackendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

int PgConnection::Socket() const { return conn_ ? PQsocket(conn_) : -1; }

std::vector<std::string> PgConnection::TakeNotifications() {
  std::vector<std::string> channels;
  if (!conn_) return channels;
  if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
    throw EServerLost(Lost(Trimmed(PQerrorMessage(conn_))));
  }
  // A session that listens also receives its own notifications; they are dropped so that a
  // workstation does not refresh for its own writes.
  const int own = PQbackendPID(conn_);
  while (PGnotify* n = PQnotifies(conn_)) {
    if (n->be_pid != own) channels.emplace_back(n->relname);
    PQfreemem(n);
  }
  return channels;
}

}  // namespace server
