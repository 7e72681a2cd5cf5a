// Second process for the shared-table tests: a table opened amSharedOpen, driven line by line.
//
//   table_peer PATH
//
// Prints "ready" once the table (and its memo file) is open. Then, one answer line for each
// command read from standard input:
//   edit N          lock record N for editing: "ok <first field>" or "error <message>"
//   post N TEXT     put TEXT in the first field of the edit buffer, write it: "ok"
//   cancel N        release the lock of record N: "ok"
//   gain            exclusive attempt: "table shared|exclusive memo shared|exclusive|none"
//   release         end of the exclusive attempt: "ok"
// The program ends when its standard input closes.
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/table/dbf_file.h"

namespace {

std::string FirstField(const dbf::TDbfFile& table, const std::vector<uint8_t>& record) {
  const dbf::TDbfFieldDef& f = table.FieldDefs().Item(0);
  std::string text(record.begin() + f.Offset(), record.begin() + f.Offset() + f.Size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  try {
    dbf::TDbfFile table(argv[1]);
    table.SetMode(dbf::amSharedOpen);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), ' ');
    Answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream in(line);
      std::string command;
      int32_t n = 0;
      in >> command >> n;
      try {
        if (command == "edit") {
          table.LockRecordForEdit(n, record.data());
          Answer("ok " + FirstField(table, record));
        } else if (command == "post") {
          std::string text;
          in >> text;
          table.WriteFieldValue(0, dbf::dkString, text.c_str(), record.data());
          table.WriteEditedRecord(n, record.data());
          Answer("ok");
        } else if (command == "cancel") {
          table.UnlockRecord(n);
          Answer("ok");
        } else if (command == "gain") {
          table.GainExclusive();
          std::string memo = "none";
          if (table.MemoFile()) memo = table.MemoFile()->IsShared() ? "shared" : "exclusive";
          Answer(std::string("table ") + (table.IsShared() ? "shared" : "exclusive") + " memo " +
                 memo);
        } else if (command == "release") {
          table.ReleaseExclusive();
          Answer("ok");
        } else {
          Answer("error unknown command");
        }
      } catch (const std::exception& e) {
        Answer(std::string("error ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    Answer(std::string("error ") + e.what());
    return 1;
  }
  return 0;
}
