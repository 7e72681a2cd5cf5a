// The engine's error types: one formatted message in the engine's words.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

// Raised by the table storage, the index and the table expressions for data conditions
// (damaged files, bad values, locks that cannot be had, key violations).
class EDbfError : public std::runtime_error {
 public:
  explicit EDbfError(const std::string& message) : std::runtime_error(message) {}
};

// A tag found damaged while it is read (a page outside the file, an empty page below the
// root, an entry naming no record, a tag left half rebuilt): never a shorter list. Names the
// table and the tag, so that the application can say which index to rebuild.
class EIndexDamaged : public EDbfError {
 public:
  EIndexDamaged(const std::string& message, std::string table, std::string tag)
      : EDbfError(message), table_(std::move(table)), tag_(std::move(tag)) {}
  const std::string& table() const { return table_; }
  const std::string& tag() const { return tag_; }

 private:
  std::string table_;
  std::string tag_;
};

// An operation that is committed (its change is in the files and its journal emptied) but
// whose last sync the disk refused: the change is there, it may not survive a power cut.
// Never reported as a failure of the operation itself.
class ENotDurable : public EDbfError {
 public:
  explicit ENotDurable(const std::string& reason)
      : EDbfError(
            "The change was written, but the disk reported an error while making it "
            "durable: " +
            reason) {}
};

// A data file that is missing and may not be created: a plain error, not an EDbfError.
// Its text is "Open: file not found: "<file name>".".
class EFileNotFound : public std::runtime_error {
 public:
  explicit EFileNotFound(const std::string& fileName)
      : std::runtime_error("Open: file not found: \"" + fileName + "\"."), fileName_(fileName) {}
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
};

}  // namespace dbf
