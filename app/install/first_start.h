// The installation step of an installed program: at its first start, the delivered table, its
// memo file and the help file are copied into the user's data folder, when that folder does
// not exist yet. A folder that exists is never touched (a table is never replaced; a folder
// without a table ends with the table's open error).
#pragma once

#include <QString>

namespace app {

// Where an installed program finds the delivered files: share/talvoren/ beside its bin/.
QString DeliveredDataDir();

// Copies every file of `delivered_dir` into `data_dir` when `data_dir` does not exist and
// `delivered_dir` holds the table. The copies are made in a temporary folder beside
// `data_dir`, which takes its name only once complete. Answers true when it installed.
// Throws std::runtime_error (French text) when the copy failed; nothing is then left behind.
bool InstallDeliveredData(const QString& data_dir, const QString& delivered_dir);

}  // namespace app
