// The schema steps and their application at first use.
#include "server/exam_schema.h"

#include "server/pg_connection.h"

namespace server {

namespace {

// The transaction lock that orders workstations making the schema at the same time.
constexpr const char* kSchemaLockKey = "7405";

std::string ColumnType(const ExamField& f) {
  switch (f.type) {
    case 'C':
      return "varchar(" + std::to_string(f.width) + ") COLLATE talvoren_fr NOT NULL DEFAULT ''";
    case 'D':
      return "date CHECK (" + ColumnName(f) + " BETWEEN DATE '0001-01-01' AND DATE '9999-12-31')";
    case 'M':
      return "text NOT NULL DEFAULT ''";
    default: {
      // N w.d: the point takes a place when there are decimals, the sign one more below zero.
      const int digits = f.width - (f.decimals > 0 ? 1 : 0);
      // Built by appending: GCC 12 at -O3 takes some sums of strings for overlapping copies.
      std::string decimals;
      if (f.decimals > 0) {
        decimals = ".";
        decimals.append(static_cast<size_t>(f.decimals), '9');
      }
      std::string most(static_cast<size_t>(digits - f.decimals), '9');
      most += decimals;
      std::string least = "-";
      const int whole = digits - 1 - f.decimals;
      if (whole > 0) {
        least.append(static_cast<size_t>(whole), '9');
      } else {
        least += '0';
      }
      least += decimals;
      std::string type = "numeric(";
      type += std::to_string(digits);
      type += ',';
      type += std::to_string(f.decimals);
      type += ") CHECK (";
      type += ColumnName(f);
      type += " BETWEEN ";
      type += least;
      type += " AND ";
      type += most;
      type += ')';
      return type;
    }
  }
}

std::string Version1() {
  std::string table =
      "CREATE TABLE talvoren (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
      "version bigint NOT NULL DEFAULT 1";
  for (const ExamField& f : kExamFields) table += ", " + ColumnName(f) + " " + ColumnType(f);
  table += ")";
  return "CREATE COLLATION IF NOT EXISTS talvoren_fr (provider = icu, locale = 'fr-FR');" + table +
         ";"
         "CREATE INDEX talvoren_nom ON talvoren (nom, id);"
         "CREATE FUNCTION talvoren_next_version() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN NEW.version := OLD.version + 1; RETURN NEW; END$$;"
         "CREATE TRIGGER talvoren_version BEFORE UPDATE ON talvoren FOR EACH ROW "
         "EXECUTE FUNCTION talvoren_next_version();"
         "CREATE FUNCTION talvoren_notify() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN PERFORM pg_notify('talvoren_examens', ''); RETURN NULL; END$$;"
         "CREATE TRIGGER talvoren_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "
         "talvoren FOR EACH STATEMENT EXECUTE FUNCTION talvoren_notify();";
}

}  // namespace

std::string ColumnName(const ExamField& field) {
  std::string s = field.name;
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

int EnsureExamSchema(PgConnection& connection) {
  int version = 0;
  connection.InTransaction([&] {
    connection.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kSchemaLockKey});
    connection.Exec(
        "CREATE TABLE IF NOT EXISTS talvoren_schema_versions (version integer PRIMARY KEY, "
        "applied timestamptz NOT NULL DEFAULT now())");
    const PgResult found =
        connection.Exec("SELECT coalesce(max(version), 0) FROM talvoren_schema_versions");
    version = static_cast<int>(found.Int(0, 0));
    if (version < 1) {
      // Several statements in one text: a simple query (no values in it).
      for (const std::string& step : {Version1()}) {
        size_t at = 0;
        // The steps' texts hold "$$" bodies with semicolons; split at ";" outside them.
        bool in_body = false;
        std::string statement;
        while (at < step.size()) {
          if (step.compare(at, 2, "$$") == 0) {
            in_body = !in_body;
            statement += "$$";
            at += 2;
            continue;
          }
          if (step[at] == ';' && !in_body) {
            connection.Exec(statement);
            statement.clear();
          } else {
            statement += step[at];
          }
          ++at;
        }
        if (!statement.empty()) connection.Exec(statement);
      }
      connection.Exec("INSERT INTO talvoren_schema_versions (version) VALUES (1)");
      version = 1;
    }
  });
  return version;
}

}  // namespace server
