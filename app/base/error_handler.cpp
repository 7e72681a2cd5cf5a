// The general error handler's texts and box.
#include "app/base/error_handler.h"

#include <regex>
#include <typeinfo>
#include <utility>

#include "app/base/math_error.h"
#include "app/base/services.h"
#include "app/base/settings.h"
#include "dbf/base/errors.h"
#include "dbf/recordset/db_errors.h"

namespace app {

namespace {

// The system's reasons the user may meet, in French; others stay in the system's words.
std::string Reason(const std::string& reason) {
  // Entries are compared by exact equality, so a reason in another language or wording falls
  // through to the last return and is shown unchanged.
  static const std::pair<const char*, const char*> kReasons[] = {
      {"No space left on device", "le disque est plein"},
      {"Permission denied", "accès refusé"},
      {"Read-only file system", "le disque est en lecture seule"},
      {"No such file or directory", "fichier introuvable"},
      {"Input/output error", "erreur d'entrée-sortie du disque"}};
  for (const auto& [english, french] : kReasons) {
    if (reason == english) return french;
  }
  return reason;
}

}  // namespace

// A pattern must match the whole message, so one with extra text before or after comes back
// untouched. kInUse has to be tried before kCannotOpen, whose pattern also matches an in-use
// message and would leave its reason in English.
std::string UserText(const std::string& message) {
  static const std::regex kDoesNotFit(
      R"re(Value (.*) does not fit in field "(.*)" \((.), width (\d+)\)\.)re");
  static const std::regex kInUse(R"re(Cannot open file "(.*)": it is in use by another process)re");
  static const std::regex kCannotOpen(R"re(Cannot open file "(.*)": (.*))re");
  static const std::regex kRead(R"re(Read error on "(.*)": (.*))re");
  static const std::regex kWrite(R"re(Write error on "(.*)": (.*))re");
  std::smatch m;
  // Group 3, the one character before "width", is matched but not shown. A value 12345 for field
  // "POIDS" with width 4 gives "La valeur 12345 ne tient pas dans le champ POIDS (4 caractères au
  // plus)."
  if (std::regex_match(message, m, kDoesNotFit)) {
    return "La valeur " + m[1].str() + " ne tient pas dans le champ " + m[2].str() + " (" +
           m[4].str() + " caractères au plus).";
  }
  if (std::regex_match(message, m, kInUse)) {
    return "Le fichier « " + m[1].str() + " » est utilisé par un autre programme.";
  }
  if (std::regex_match(message, m, kCannotOpen)) {
    return "Le fichier « " + m[1].str() + " » ne peut pas être ouvert : " + Reason(m[2].str()) +
           ".";
  }
  if (std::regex_match(message, m, kRead)) {
    return "Erreur de lecture du fichier « " + m[1].str() + " » : " + Reason(m[2].str()) + ".";
  }
  if (std::regex_match(message, m, kWrite)) {
    return "Erreur d'écriture dans le fichier « " + m[1].str() + " » : " + Reason(m[2].str()) + ".";
  }
  return message;
}

std::string ErrorBoxText(const std::string& message) {
  const std::string text = UserText(message);
  // The French sentences already end in a full stop, so this adds one to untranslated messages.
  // The empty test comes first because back() is undefined on an empty string.
  if (!text.empty() && text.back() != '.') return text + ".";
  return text;
}

std::string ErrorText(const std::exception& error) {
  // The pointer form of dynamic_cast yields null for other errors, which then go on to
  // ErrorBoxText instead of throwing.
  if (const auto* damaged = dynamic_cast<const dbf::EIndexDamaged*>(&error)) {
    std::string table = damaged->table();
    // Both separators count: "C:/Talvoren/talvoren.dbf" becomes "talvoren.dbf", and a name without
    // one is kept whole.
    const size_t slash = table.find_last_of("/\\");
    if (slash != std::string::npos) table = table.substr(slash + 1);
    return "L'index des noms (" + damaged->tag() + ") de la table " + table +
           " est endommagé : la liste des examens serait incomplète. Fermez Talvoren et "
           "reconstruisez l'index avec « dbftool reindex " +
           table + " », ou supprimez le fichier d'index (.mdx) : Talvoren le refait au démarrage.";
  }
  return ErrorBoxText(error.what());
}

namespace {

std::string ErrorName(const std::exception& error) {
  // A class derived from one of these three is reported under its base's name.
  if (dynamic_cast<const dbf::EDbfError*>(&error)) return "EDbfError";
  if (dynamic_cast<const dbf::EConvertError*>(&error)) return "EConvertError";
  if (dynamic_cast<const EMathError*>(&error)) return "EMathError";
  return "Exception";
}

}  // namespace

// Works from what() alone, so a damaged index does not get the repair advice that ErrorText
// builds.
std::string StartupFailureText(const std::exception& error) {
  return "Exception " + ErrorName(error) + " dans le module talvoren.\n" +
         ErrorBoxText(error.what());
}

namespace {
// Not owned here, and null until Install is called. Guard falls back on it when given no handler,
// and if it is null too, lets errors propagate.
ErrorHandler* installed_handler = nullptr;
}  // namespace

ErrorHandler* ErrorHandler::Installed() { return installed_handler; }
void ErrorHandler::Install(ErrorHandler* handler) { installed_handler = handler; }

void ErrorHandler::Report(QWidget* parent, const std::exception& error) {
  boxes_->Stop(parent, QString::fromUtf8(kApplicationTitle), QString::fromUtf8(ErrorText(error)));
}

void ErrorHandler::ReportUnknown(QWidget* parent) {
  boxes_->Stop(parent, QString::fromUtf8(kApplicationTitle), QStringLiteral("Erreur inconnue."));
}

}  // namespace app
