// Building the exam summary text.
#include "app/exam/exam_summary.h"

namespace app {

// Joins the field texts, unparsed, into the labelled lines of the summary. Units are added
// whatever the field holds, so an empty height still gives a line ending in "cm". The remarks come
// last and get no line end of their own.
std::string BuildExamSummary(const SummaryTexts& t) {
  const std::string crlf = "\r\n";
  std::string out;
  out += "Nom : " + t.nom + crlf;
  out += "Prénom : " + t.prenom + crlf;
  out += "Date de naissance : " + t.naissance + crlf;
  out += "Date de l' examen : " + t.examen + crlf;
  out += "Taille : " + t.taille + " " + "cm" + crlf;
  out += "Poids actuel : " + t.actuel + " " + "kg" + crlf;
  out += "Poids idéal : " + t.ideal + " " + "kg" + crlf;
  out += "Poids minimal : " + t.minimal + " " + "kg" + crlf;
  out += "Poids maximal : " + t.maximal + " " + "kg" + crlf;
  out += "Poids différentiel : " + t.difference + " " + "kg" + crlf;
  out += crlf;
  out += "Remarques " + crlf;
  out += t.remarques;
  return out;
}

}  // namespace app
