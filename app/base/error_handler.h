// The application's general error handler: every error that leaves a window's handler ends up
// in one stop box titled with the application title.
#pragma once

#include <QString>
#include <exception>
#include <string>

class QWidget;

namespace app {

class MessageBoxes;

// The text shown for an error message: the engine's messages that the user may meet and that
// have no wording of the application's own in French (a value too wide for its field, a file
// in use, a failed read or write), and a full stop appended when it does not end in one.
std::string ErrorBoxText(const std::string& message);

// An engine message in French when it is one of those; any other message as it is.
std::string UserText(const std::string& message);
// The text shown for an error: a damaged index tag gets the French text that names the table
// and says how to repair it; every other error its own message (ErrorBoxText).
std::string ErrorText(const std::exception& error);

// The text of the start-up failure box "Erreur d'application": names the error, ends with its
// message.
std::string StartupFailureText(const std::exception& error);

// Shows `error` in the stop box. Installed once by the application; the windows call Report
// from their handlers (through Guard below).
class ErrorHandler {
 public:
  explicit ErrorHandler(MessageBoxes* boxes) : boxes_(boxes) {}
  void Report(QWidget* parent, const std::exception& error);
  void ReportUnknown(QWidget* parent);

  // The application's handler, for controls that have no other way to reach it (set by the
  // application object for its lifetime).
  static ErrorHandler* Installed();
  static void Install(ErrorHandler* handler);

 private:
  MessageBoxes* boxes_;
};

// Runs `fn`; an error that leaves it is shown by the handler and stops the operation there.
template <typename Fn>
void Guard(ErrorHandler* handler, QWidget* parent, Fn&& fn) {
  if (!handler) handler = ErrorHandler::Installed();
  if (!handler) return fn();
  try {
    fn();
  } catch (const std::exception& e) {
    handler->Report(parent, e);
  } catch (...) {
    handler->ReportUnknown(parent);
  }
}

}  // namespace app
