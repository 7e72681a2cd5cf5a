// The general error handler's texts and box.
#include "app/shell/error_handler.h"

#include <typeinfo>

#include "app/exam/number_text.h"
#include "app/shell/services.h"
#include "app/shell/settings.h"
#include "dbf/base/errors.h"

namespace app {

// The empty test comes first because back() is undefined on an empty string. "Disque plein"
// becomes "Disque plein.", while an empty text or one that already ends in a full stop is returned
// unchanged.
std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && message.back() != '.') return message + ".";
  return message;
}

std::string ErrorText(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for other exceptions, which then fall through to
  // their own message.
  if (const auto* damaged = dynamic_cast<const dbf::EIndexDamaged*>(&error)) {
    std::string table = damaged->table();
    // Keeps what follows the last slash or backslash, so "data/Talvoren.dbf" is shown as
    // "Talvoren.dbf". A name without a separator stays whole.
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

// The first match wins, and a cast also matches derived classes, so a subclass of EDbfError is
// reported under the base name. Types not tested here become "Exception".
std::string ErrorName(const std::exception& error) {
  if (dynamic_cast<const dbf::EDbfError*>(&error)) return "EDbfError";
  if (dynamic_cast<const EConvertError*>(&error)) return "EConvertError";
  if (dynamic_cast<const EMathError*>(&error)) return "EMathError";
  return "Exception";
}

}  // namespace

// Builds on ErrorBoxText and not on ErrorText, so a damaged index is described here by the
// exception's own message, without the repair advice.
std::string StartupFailureText(const std::exception& error) {
  return "Exception " + ErrorName(error) + " dans le module talvoren.\n" +
         ErrorBoxText(error.what());
}

namespace {
// One handler for the whole program, null until Install is called. The pointer is not owned:
// replacing it deletes nothing, and whoever installs a handler must keep it alive or install null.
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
