// The plain-text summary of the current exam, as the main window keeps it for the clipboard.
#pragma once

#include <string>

namespace app {

// The texts of the main window's fields as they are shown (UTF-8).
struct SummaryTexts {
  std::string nom, prenom, naissance, examen, taille, actuel, ideal, minimal, maximal, difference,
      remarques;
};

// The summary: one "Label : value" line per field, CR LF line ends, an empty line, the line
// "Remarques " and the remarks as they are. Percentage and ratio are not part of it.
std::string BuildExamSummary(const SummaryTexts& texts);

}  // namespace app
