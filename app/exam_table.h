// The exam table through the engine's dataset: talvoren.dbf in the data directory, level 4,
// with the index tag NOM on NOM active.
#pragma once

#include "app/principal.h"

namespace app {

// Opens the table; a missing table fails with the table file's error.
std::unique_ptr<ExamTable> OpenExamTable(const AppSettings& settings);

}  // namespace app
