// A data directory with the delivered exam table, and the application started on it with
// fakes for the dialogs, clipboard, printer, folder browser, help, URLs, sleep and clock.
#pragma once

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/application.h"
#include "support/fakes.h"

namespace app {

using Row = std::map<std::string, std::string>;  // field name -> text as typed

class ExamFixture {
 public:
  ExamFixture();
  ~ExamFixture();
  const AppSettings& Settings() const { return settings_; }
  // The delivered table (dbftool install-data), empty.
  void InstallTable();
  // Appends rows through a dataset of its own (physical order, no index).
  void AddRows(const std::vector<Row>& rows);
  // Every row as stored, read through a dataset of its own, in physical order (field texts).
  std::vector<Row> ReadRows(bool with_index = false);
  // Starts the application; false when start-up failed.
  bool Start();
  TPrincipalForm* Form() const { return application_->PrincipalForm(); }
  TApplication* Application() const { return application_.get(); }
  void Stop() { application_.reset(); }
  FakeServices fakes;

 private:
  QTemporaryDir dir_;
  AppSettings settings_;
  std::unique_ptr<TApplication> application_;
};

}  // namespace app
