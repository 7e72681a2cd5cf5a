// A writer process for the soak and crash tests, on the exam table shared with others
// through the dataset (amSharedOpen, the tag NOM kept by every change).
//
//   table_worker soak TABLE ID OPS SEED   OPS random steps: append a row with remarks, edit
//                                         one of its own rows (new name, new remarks), delete
//                                         one, or walk the tag NOM; checks what it reads
//   table_worker crash TABLE ID SEED      the same steps without end, until it is killed
//
// One line per step on standard output, written when the step is complete:
//   append RECNO NAME | edit RECNO NAME | delete RECNO |
//   walk ENTRIES again N anomalies M [first TEXT]
// Before a change it prints "begin append NAME", "begin edit RECNO NAME" or
// "begin delete RECNO". A check that fails prints "error TEXT" and ends with status 1; the
// soak ends with "done".
//
// The remarks of a row follow from its name (RemarksFor), so that every memo can be checked
// against the name in its record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbf/base/errors.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_cursor.h"
#include "dbf/recordset/field.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "tests/helpers/worker_rows.h"

namespace {

class Failed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Expect(bool ok, const std::string& what) {
  if (!ok) throw Failed(what);
}

dbf::TBookmark Mark(int recno) {
  dbf::TBookmark mark(4);
  for (int i = 0; i < 4; ++i) mark[static_cast<size_t>(i)] = static_cast<uint8_t>(recno >> (8 * i));
  return mark;
}

class Worker {
 public:
  Worker(const std::string& table, int id, unsigned seed) : id_(id), rng_(seed), walker_(table) {
    ds_.SetTableName(table);
    ds_.Open();
    walker_.SetMode(dbf::amSharedOpen);
    walker_.OpenTable();
  }

  void Step() {
    const int roll = static_cast<int>(rng_() % 100);
    if (roll < 40 || own_.empty()) {
      Append();
    } else if (roll < 65) {
      Edit(Pick());
    } else if (roll < 75) {
      Delete(Pick());
    } else {
      Walk();
    }
  }

 private:
  std::string NewName() { return worker_rows::NameFor(id_, seq_++); }
  int Pick() {
    auto it = own_.begin();
    std::advance(it, static_cast<long>(rng_() % own_.size()));
    return it->first;
  }

  void WriteRow(const std::string& name) {
    ds_.FieldByName("NOM")->SetText(name);
    ds_.FieldByName("PRENOM")->SetText("W" + std::to_string(id_));
    ds_.FieldByName("TAILLE")->SetText(std::to_string(150 + seq_ % 50));
    ds_.FieldByName("REMARQUES")->SetText(worker_rows::RemarksFor(name));
  }

  void Goto(int recno, const std::string& expected) {
    ds_.GotoBookmark(Mark(recno));
    Expect(ds_.PhysicalRecNo() == recno, "record " + std::to_string(recno) + " not reached");
    const std::string name = ds_.FieldByName("NOM")->AsString();
    Expect(name == expected,
           "record " + std::to_string(recno) + " holds " + name + ", not " + expected);
    Expect(ds_.FieldByName("REMARQUES")->AsString() == worker_rows::RemarksFor(name),
           "the remarks of record " + std::to_string(recno) + " are not those written");
  }

  void Append() {
    const std::string name = NewName();
    Say("begin append " + name);
    ds_.Insert();
    WriteRow(name);
    ds_.Post();
    // The dataset stays on the row it was on: the new row is found by its name.
    Expect(ds_.Locate("NOM", {name}, 0), "the appended row " + name + " is not found");
    const int recno = ds_.PhysicalRecNo();
    Expect(own_.count(recno) == 0, "record " + std::to_string(recno) + " given twice");
    own_[recno] = name;
    Say("append " + std::to_string(recno) + " " + name);
  }

  void Edit(int recno) {
    Goto(recno, own_[recno]);
    const std::string name = NewName();
    Say("begin edit " + std::to_string(recno) + " " + name);
    ds_.Edit();
    WriteRow(name);
    ds_.Post();
    own_[recno] = name;
    Say("edit " + std::to_string(recno) + " " + name);
  }

  void Delete(int recno) {
    Goto(recno, own_[recno]);
    Say("begin delete " + std::to_string(recno));
    ds_.Delete();
    own_.erase(recno);
    Say("delete " + std::to_string(recno));
  }

  // The tag in key order: keys never go down, and each of this process's rows is there once
  // with its name as key.
  // A walk that meets a page another process is splitting (a child block not written yet)
  // is begun again, up to three times; the line says how many walks were begun again.
  void Walk() {
    for (int attempt = 0;; ++attempt) {
      try {
        WalkOnce(attempt);
        return;
      } catch (const dbf::EDbfError& e) {
        if (attempt == 3 || std::string(e.what()).find("damaged") == std::string::npos) throw;
      }
    }
  }

  void WalkOnce(int attempt) {
    dbf::TIndexFile* index = walker_.Indexes().Production();
    Expect(index != nullptr, "no production index");
    index->SelectTagByName("NOM");
    dbf::TIndexCursor cursor(index);
    cursor.MoveBeforeFirst();
    std::string previous;
    std::map<int, int> seen;
    int entries = 0;
    while (cursor.StepNext()) {
      const int recno = cursor.CurrentRecordNumber();
      const std::string key(reinterpret_cast<const char*>(index->Leaf()->KeyData()),
                            static_cast<size_t>(index->KeyLength()));
      if (entries > 0 && key < previous)
        Anomaly("keys out of order at record " + std::to_string(recno));
      previous = key;
      ++entries;
      auto own = own_.find(recno);
      if (own != own_.end()) {
        ++seen[recno];
        if (worker_rows::Trimmed(key) != own->second) {
          Anomaly("the key of record " + std::to_string(recno) + " is " +
                  worker_rows::Trimmed(key));
        }
      }
      Expect(entries <= 10 * (walker_.CountRecords() + 10), "the walk does not end");
    }
    for (const auto& [recno, name] : own_) {
      if (seen[recno] != 1) {
        Anomaly("record " + std::to_string(recno) + " (" + name + ") seen " +
                std::to_string(seen[recno]) + " times in the walk");
      }
    }
    std::string line = "walk " + std::to_string(entries) + " again " + std::to_string(attempt) +
                       " anomalies " + std::to_string(anomalies_);
    if (anomalies_ > 0) line += " first " + firstAnomaly_;
    anomalies_ = 0;
    Say(line);
  }

  // What a walk saw that the tag should not show: counted and told (the soak fails on any).
  void Anomaly(const std::string& what) {
    if (anomalies_++ == 0) firstAnomaly_ = what;
  }

  int anomalies_ = 0;
  std::string firstAnomaly_;
  int id_;
  int seq_ = 0;
  std::mt19937 rng_;
  dbf::TDbfDataset ds_;
  dbf::TDbfFile walker_;
  std::map<int, std::string> own_;  // record number -> name, rows not deleted
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  try {
    Worker worker(argv[2], std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[argc - 1])));
    if (mode == "soak") {
      const int ops = std::atoi(argv[4]);
      for (int i = 0; i < ops; ++i) worker.Step();
      Say("done");
    } else {
      for (;;) worker.Step();
    }
  } catch (const std::exception& e) {
    Say(std::string("error ") + e.what());
    return 1;
  }
  return 0;
}
