// The exam table on the server: its 13 fields as the delivered table has them, and the schema
// the program makes at first use.
//
// Schema versions are rows of talvoren_schema_versions; an upgrade is a new step at the end of
// kSteps that adds (columns, indexes) and never drops, so that an older program still works on
// a newer schema. Version 1:
//
//   talvoren           the exams: id (generated key), version (raised by a trigger at every
//                      update, whoever writes), then the 13 fields in lower case, typed
//                      varchar(width), numeric bounded to what the N w.d field holds, date,
//                      text for the remarks; names compared with the collation talvoren_fr
//                      (ICU, French), the order of the table's NOM tag
//   talvoren_nom       index (nom, id): the name order and the main window's search
//   talvoren_changed   after every statement that changes rows: NOTIFY talvoren_examens
#pragma once

#include <string>

namespace server {

class PgConnection;

// The field list of the exam table.
struct ExamField {
  const char* name;  // the field name, upper case; the column is its lower-case form
  char type;         // C, D, N or M
  int width;
  int decimals;
};
inline constexpr ExamField kExamFields[] = {
    {"NOM", 'C', 30, 0},       {"PRENOM", 'C', 30, 0},   {"NAISSANCE", 'D', 8, 0},
    {"EXAMEN", 'D', 8, 0},     {"TAILLE", 'N', 3, 0},    {"ACTUEL", 'N', 6, 2},
    {"IDEAL", 'N', 7, 2},      {"MINIMAL", 'N', 7, 2},   {"MAXIMAL", 'N', 7, 2},
    {"DIFFERENCE", 'N', 8, 2}, {"POURCENT", 'N', 10, 2}, {"RAPPORT", 'N', 10, 4},
    {"REMARQUES", 'M', 10, 0},
};
inline constexpr int kExamFieldCount = sizeof kExamFields / sizeof kExamFields[0];
// The code page the table stores its text in (language driver 0x0E, French).
inline constexpr int kExamCodePage = 850;

inline constexpr const char* kExamTable = "talvoren";
inline constexpr const char* kChangeChannel = "talvoren_examens";
inline constexpr int kSchemaVersion = 1;

// The column of a field: its name in lower case.
std::string ColumnName(const ExamField& field);

// Makes or upgrades the schema (one transaction, serialised between workstations by a
// transaction lock); answers the version found on the server afterwards.
int EnsureExamSchema(PgConnection& connection);

}  // namespace server
