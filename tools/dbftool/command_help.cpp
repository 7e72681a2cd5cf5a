// The help texts of dbftool's commands, one row per command.
#include "tools/dbftool/command_help.h"

namespace dbftool {

namespace {

// Maps a command's name to its help paragraph and a sample call, through a fixed table and a
// linear search. The rows are constants of the program, so a lookup works even during static
// initialisation. Nothing ties a row to a registered command: the name has to be spelled as in
// that command's Registrar, and a command without a row still compiles. Neighbouring string
// literals join into one, so a comma lost between text and example would merge the two and leave
// example null. Line breaks are written out as \n, and no text ends with one.
constexpr CommandHelp kHelp[] = {
    {"append",
     "Appends one record through the dataset. Values as a user types them: numbers with \".\"\n"
     "or \",\", dates dd/mm/yyyy, memo text as it is.",
     "dbftool append talvoren.dbf NOM=DUPONT PRENOM=Jean TAILLE=175 EXAMEN=21/12/2026"},
    {"check",
     "Verifies every tag of the production index against the table; prints \"ok\" when\n"
     "sound, else one line per problem (exit status 1). Never writes.",
     "dbftool check talvoren.dbf"},
    {"create",
     "Makes a new empty table (level 4 by default) and, with memo fields, its empty memo\n"
     "file. Types C, N, F, D, L, M, B, G; D, L and M need no width. Never replaces a file.",
     "dbftool create clients.dbf NOM:C:30 NAISSANCE:D SOLDE:N:10:2 NOTES:M"},
    {"delete", "Marks record RECNO as deleted.", "dbftool delete talvoren.dbf 12"},
    {"dump",
     "Prints every record as one JSON object per line, in physical order; deleted records\n"
     "only with --deleted. With --database CONN in place of the table, every row of the exam\n"
     "table on a PostgreSQL server in the order of its ids, as {\"id\":N,\"values\":{...}}.",
     "dbftool dump talvoren.dbf --deleted"},
    {"edit", "Changes fields of record RECNO, with the value rules of append.",
     "dbftool edit talvoren.dbf 3 ACTUEL=71,5"},
    {"eval",
     "Compiles EXPRESSION against the table and prints its value for every record, one JSON\n"
     "line each.",
     "dbftool eval talvoren.dbf \"TRIM(NOM)+', '+PRENOM\""},
    {"export",
     "Writes the table's records to another format: --csv (RFC 4180, UTF-8, a header line;\n"
     "--excel-fr for \";\", decimal comma, dd/mm/yyyy and a BOM), --sqlite (one typed table\n"
     "named after the table, in one transaction) or --sql (a PostgreSQL script: CREATE\n"
     "TABLE, then COPY in one transaction). Deleted records only with --deleted. An existing\n"
     "file is replaced only with --replace.",
     "dbftool export talvoren.dbf --sqlite talvoren.sqlite"},
    {"import",
     "Appends every row of a CSV file (a header line naming the fields), separated by \",\"\n"
     "or \";\" (found from the header line, or --delimiter), with or without a BOM; dates as\n"
     "dd/mm/yyyy or yyyy-mm-dd. A row that fails stops the import with its line number; the\n"
     "rows before it stay.",
     "dbftool import talvoren.dbf examens.csv --delimiter ';'"},
    {"index",
     "Makes tag TAG of the production index from EXPRESSION and fills it from every record.\n"
     "Needs exclusive access.",
     "dbftool index talvoren.dbf NOM \"UPPER(NOM)\""},
    {"info",
     "Shows the table's format, header, language driver, code pages, memo file and fields\n"
     "(one JSON object with --json).",
     "dbftool info talvoren.dbf --json"},
    {"install-data",
     "Makes the delivered exam table and its memo file in DIR; refuses when a table of that\n"
     "name is already there.",
     "dbftool install-data ~/Talvoren"},
    {"list",
     "Prints the rows the dataset shows, in its order, one JSON line each; --filter keeps the\n"
     "rows for which EXPR is true, --locate prints the first row that matches. With\n"
     "--database CONN in place of the table, the exam table on a PostgreSQL server in name\n"
     "order, as {\"id\":N,\"values\":{...}}.",
     "dbftool list talvoren.dbf --index NOM --locate NOM=DUP --partial"},
    {"reindex",
     "Rebuilds every tag of the production index, or the one named, from the records; a\n"
     "record slot an appender never wrote becomes a deleted record.",
     "dbftool reindex talvoren.dbf NOM"},
    {"seek",
     "Prints \"RECNO KEY\" of the first record whose key in TAG is VALUE (exit status 1 when\n"
     "none); with --keys FILE, one answer per line of FILE. With --database CONN in place of\n"
     "the table, \"ID NAME\" of the first row of the exam table on a PostgreSQL server in\n"
     "the name order (tag NOM).",
     "dbftool seek talvoren.dbf NOM DUPONT --partial"},
    {"walk", "Prints one \"RECNO KEY\" line per entry of TAG, in the tag's order.",
     "dbftool walk talvoren.dbf NOM --reverse"},
};

}  // namespace

// Compares whole names, case included: "seek" finds its row, while "Seek" or "see" finds none. The
// pointer returned leads into the static table, so it stays valid for the whole run and the caller
// must not free it.
const CommandHelp* FindCommandHelp(const std::string& name) {
  // Iterates by reference because the address of the element is returned; a copy would leave the
  // caller with a pointer to a dead loop variable. The rows may stand in any order, and of two
  // rows with the same name the first would win.
  for (const CommandHelp& help : kHelp) {
    if (name == help.name) return &help;
  }
  // An unknown name is no error here; the caller must test for null before reading text or
  // example.
  return nullptr;
}

}  // namespace dbftool
