// The table the soak and crash tests share among writer processes, and its checks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dbf {

// The delivered table in `dir` with the tag NOM; its path.
std::string MakeWorkerTable(const std::string& dir);

// dbftool with `args`: its standard output and error (without the summary line of a long
// command); `status` gets the exit status.
std::string RunDbftool(const std::vector<std::string>& args, int* status = nullptr);

// Checks (gtest expectations) that the table, opened read-only, has a header count equal to
// its records, that every record of `rows` holds its name, carries the deletion mark exactly
// when in `deleted`, and has the remarks of its name (records in `memoUnchecked` excepted).
// With `exact`, the table holds no other record.
void ExpectTableHolds(const std::string& table, const std::map<int, std::string>& rows,
                      const std::set<int>& deleted, bool exact,
                      const std::set<int>& memoUnchecked = {});

}  // namespace dbf
