// The general error handler's texts and box.
#include "app/shell/error_handler.h"

#include <typeinfo>

#include "app/exam/number_text.h"
#include "app/shell/services.h"
#include "app/shell/settings.h"
#include "dbf/base/errors.h"

namespace app {

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && message.back() != '.') return message + ".";
  return message;
}

namespace {

std::string ErrorName(const std::exception& error) {
  if (dynamic_cast<const dbf::EDbfError*>(&error)) return "EDbfError";
  if (dynamic_cast<const EConvertError*>(&error)) return "EConvertError";
  if (dynamic_cast<const EMathError*>(&error)) return "EMathError";
  return "Exception";
}

}  // namespace

std::string StartupFailureText(const std::exception& error) {
  return "Exception " + ErrorName(error) + " dans le module talvoren.\n" +
         ErrorBoxText(error.what());
}

namespace {
ErrorHandler* installed_handler = nullptr;
}  // namespace

ErrorHandler* ErrorHandler::Installed() { return installed_handler; }
void ErrorHandler::Install(ErrorHandler* handler) { installed_handler = handler; }

void ErrorHandler::Report(QWidget* parent, const std::exception& error) {
  boxes_->Stop(parent, QString::fromUtf8(kApplicationTitle),
               QString::fromUtf8(ErrorBoxText(error.what())));
}

void ErrorHandler::ReportUnknown(QWidget* parent) {
  boxes_->Stop(parent, QString::fromUtf8(kApplicationTitle), QStringLiteral("Erreur inconnue."));
}

}  // namespace app
