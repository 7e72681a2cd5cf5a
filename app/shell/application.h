// Start-up and shutdown: the splash first, the settings, the six objects created once in their
// order, the splash closed after its pause, then the message loop.
#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/base/error_handler.h"
#include "app/base/services.h"
#include "app/base/settings.h"
#include "app/windows/principal.h"

namespace app {

class TForm1;
class TForm2;
class TForm3;
class THistoryForm;
class THistoryReport;
class TReportImage;
class TReportImage1;
class TSplashForm;

inline constexpr const char* kStartupFailureTitle = "Erreur d'application";

// Arial and MS Sans Serif drawn with Liberation Sans, Bookman Old Style with URW Bookman.
void InstallFontSubstitutes();

// Qt's own texts (the file and folder dialogs, the standard buttons) in French: installs the
// translations "qtbase_fr" from Qt's translation folder once per process. Answers whether they
// are installed.
bool InstallQtFrench();

// The application object: owns every window and report template for the whole run.
class TApplication {
 public:
  TApplication(AppSettings settings, Services services, ExamTableOpener open_table);
  ~TApplication();

  // Start-up up to the message loop. On a failure (the table cannot be opened) the error box
  // "Erreur d'application" has been shown and the answer is false.
  bool Start();
  // Shows the main window and runs the message loop until the application terminates.
  int Run();

  const QString& HelpFile() const { return help_file_; }
  // The names of the objects created, in order.
  const QStringList& Created() const { return created_; }
  ErrorHandler* Errors() { return &errors_; }

  TSplashForm* SplashForm() const { return splash_; }
  TPrincipalForm* PrincipalForm() const { return principal_.get(); }
  TForm1* Form1() const { return form1_.get(); }
  TReportImage* ReportImage() const { return report_.get(); }
  TForm2* Form2() const { return form2_.get(); }
  TReportImage1* ReportImage1() const { return report1_.get(); }
  TForm3* Form3() const { return form3_.get(); }
  // The weight history window (made at its first use).
  THistoryForm* HistoryForm();
  THistoryReport* HistoryReport();

 private:
  void CreateForms();

  AppSettings settings_;
  Services services_;
  ExamTableOpener open_table_;
  ErrorHandler errors_;
  QString help_file_;
  QStringList created_;
  TSplashForm* splash_ = nullptr;  // freed from the message loop
  std::unique_ptr<TPrincipalForm> principal_;
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TReportImage> report_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TReportImage1> report1_;
  std::unique_ptr<TForm3> form3_;
  // The weight history chart and its page, made when the exam list first asks for them.
  std::unique_ptr<THistoryForm> history_;
  std::unique_ptr<THistoryReport> history_report_;
};

// The whole program on a Qt application object: start-up, then the message loop. Answers the
// exit code: 1 when start-up failed (the error box has been shown, no message loop ran).
int RunTalvoren(const AppSettings& settings, const Services& services,
                const ExamTableOpener& open_table,
                const std::function<void(TApplication&)>& started = {});

// Qt's event loop for the program (Qt's own application object, not the application, which is
// TApplication): it hands every error leaving an event handler to the general error handler,
// so that no error ends the program.
class TEventLoop : public QApplication {
 public:
  TEventLoop(int& argc, char** argv) : QApplication(argc, argv) {}
  void SetErrorHandler(ErrorHandler* errors) { errors_ = errors; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ErrorHandler* errors_ = nullptr;
};

}  // namespace app
