// What the fuzz targets share: a scratch directory in memory, dbftool called in-process, the
// exam table they run against, and the errors that count as a clear answer to bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// dbftool's main, compiled under this name into the fuzz programs.
int DbftoolMain(int argc, char** argv);

namespace fuzz {

// A directory of this process under /dev/shm (or the temporary directory), made once.
const std::string& ScratchDir();
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// dbftool with these arguments; its exit status.
int RunTool(const std::vector<std::string>& args);

// Makes DIR/talvoren.dbf, .dbt and .mdx: the delivered layout with `rows` rows (names that
// repeat, accents, remarks of several lengths, every fifth row deleted) and the tag NOM;
// with `moreTags`, also TAILLE (numeric, descending), PRENOM (unique) and DTOS(NAISSANCE).
// The same arguments always give the same files.
void MakeExamTable(const std::string& dir, int rows, bool moreTags);

// Runs `step`; the engine's own errors (a clear message for a damaged file or a bad value)
// are swallowed, anything else escapes and ends the fuzz run as a crash. Returns true when
// the step finished without an error.
template <class Step>
bool Guarded(Step step);

}  // namespace fuzz

#include "fuzz_guard.h"
