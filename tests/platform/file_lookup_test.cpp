// The case-blind file lookup, and the names of a table's memo and index files.
#include "platform/file_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteAll;

struct LookupCase {
  const char* name;
  std::vector<std::string> files;  // present in the directory
  const char* wanted;
  const char* found;  // "" for none
};

class FindFileIgnoringCase : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindFileIgnoringCase, Finds) {
  const LookupCase& c = GetParam();
  TempDir dir;
  for (const auto& f : c.files) WriteAll(dir.File(f), {1});
  const std::string found = platform::FindFileIgnoringCase(dir.File(c.wanted));
  EXPECT_EQ(found, *c.found ? dir.File(c.found) : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFileIgnoringCase,
    ::testing::Values(
        LookupCase{"ExactName", {"calls.fpt"}, "calls.fpt", "calls.fpt"},
        LookupCase{"OtherCaseOfExtension", {"CALLS.dbf", "calls.FPT"}, "CALLS.fpt", "calls.FPT"},
#ifndef _WIN32  // names that differ only in case are one file on Windows
        LookupCase{"ExactNameBeforeOthers", {"a.DBT", "a.dbt", "A.dbt"}, "a.dbt", "a.dbt"},
        LookupCase{"FirstInByteOrder", {"a.dbt", "A.DBT", "A.dbt"}, "a.Dbt", "A.DBT"},
#endif
        LookupCase{"NoneWithThatName", {"calls.fp"}, "calls.fpt", ""},
        LookupCase{"LongerNameIsNoMatch", {"calls.fptx"}, "calls.fpt", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindFileIgnoringCase, ADirectoryIsNoFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("CALLS.FPT"));
  EXPECT_EQ(platform::FindFileIgnoringCase(dir.File("calls.fpt")), "");
}

}  // namespace
