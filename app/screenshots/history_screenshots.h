// Screenshots of the exam history and the reports: the exam list, remarks and weight history
// windows, every page of the reports, and the exam sheet, exam list and history as PDF files
// written by the "Enregistrer en PDF" buttons, for a person with 2 exams and one with 40.
#pragma once

#include <QString>

#include "app/base/services.h"
#include "app/base/settings.h"

namespace app {

// Adds the two persons to the table of `settings` (closed), starts the application on it and
// writes the PNG files into `out`. False when one could not be written.
bool SaveHistoryScreenshots(const AppSettings& settings, const Services& services,
                            const QString& out);

}  // namespace app
