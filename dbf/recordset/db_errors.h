// Errors of the record-set framework and of the field conversions, with their French texts.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

// A record-set operation refused (not in edit mode, empty dataset, read-only, unknown field).
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not convert to the value kind of its field.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A silent abort: an operation that stops without anything being reported (the open of a
// table whose header says it has no records and no fields, for instance).
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Opération abandonnée") {}
};

// The framework's own message texts.
namespace msg {
inline constexpr const char* kNotEditing =
    "L'ensemble de données n'est pas en mode Edition ou Insertion";
inline constexpr const char* kDataSetEmpty =
    "Impossible d'effectuer cette opération sur un ensemble de données vide";
inline constexpr const char* kDataSetReadOnly =
    "Impossible de modifier un ensemble de données en lecture seule";
inline constexpr const char* kDataSetClosed =
    "Impossible d'effectuer cette opération sur un ensemble de données fermé";
inline constexpr const char* kDataSetOpen =
    "Impossible d'effectuer cette opération sur un ensemble de données ouvert";
inline constexpr const char* kFieldNotFound = "Champ '%s' non trouvé";
inline constexpr const char* kFieldRequired = "Le champ '%s' doit avoir une valeur";
inline constexpr const char* kFieldReadOnly = "Le champ '%s' ne peut pas être modifié";
inline constexpr const char* kInvalidInteger = "'%s' n'est pas une valeur entière correcte";
inline constexpr const char* kInvalidFloat =
    "'%s' n'est pas une valeur en virgule flottante correcte";
inline constexpr const char* kInvalidDate = "'%s' n'est pas une date correcte";
inline constexpr const char* kInvalidDateTime = "'%s' n'est pas une date et heure correcte";
inline constexpr const char* kInvalidBoolean = "'%s' n'est pas une valeur booléenne correcte";
}  // namespace msg

// The message with its one "%s" replaced by the argument.
inline std::string FormatMessage(const char* text, const std::string& arg) {
  std::string s(text);
  const auto at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, arg);
  return s;
}

}  // namespace dbf
