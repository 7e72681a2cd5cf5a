// Test fixtures: exam tables made by our own code in a temporary directory.
#pragma once

#include <string>
#include <vector>

namespace dbf::testing {

// A fresh temporary directory, removed with its files at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }  // ends with '/'
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Creates an exam table (the delivered table's fields) at `fileName`, language driver 0x0E,
// with the rows given as NOM, PRENOM pairs; no index file.
void CreateExamTable(const std::string& fileName,
                     const std::vector<std::pair<std::string, std::string>>& rows = {});
// A small table of the given fields ("NAME:C:10", "AGE:N:3:0", "MEMO:M") and language driver.
void CreateTable(const std::string& fileName, const std::vector<std::string>& fields,
                 int languageDriver = 0x0E);

std::vector<uint8_t> ReadFileBytes(const std::string& fileName);

}  // namespace dbf::testing
