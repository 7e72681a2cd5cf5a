// Locale-aware comparison of expression texts through an ICU collator.
#include "dbf/text_compare.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <memory>
#include <mutex>
#include <vector>

namespace dbf {

namespace {

// Orders two byte strings as French text: each is read as windows-1252, turned into UTF-16 and
// passed to an ICU collator, whose answer is reduced to -1, 0 or 1. Converter and both collators
// are thread-local, so each thread opens its own on first use and no lock is needed. The closers
// release them when the thread ends.
struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::vector<UChar> ToUnicode(std::string_view text) {
  thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UConverter, ConverterCloser>(ucnv_open("windows-1252", &status));
  }();
  // One byte gives one UTF-16 unit here, so this leaves ample room for the text and ICU's
  // terminator.
  std::vector<UChar> out(text.size() * 2 + 2);
  if (!converter) {
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    out.resize(text.size());
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                  text.data(), static_cast<int32_t>(text.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
  return out;
}

UCollator* OpenCollator(bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("fr_FR", &status);
  if (U_FAILURE(status)) return nullptr;
  // Secondary strength still tells "e" from "é" but not "e" from "E"; tertiary tells both apart.
  ucol_setStrength(c, ignore_case ? UCOL_SECONDARY : UCOL_TERTIARY);
  return c;
}

}  // namespace

int CompareLocaleText(std::string_view a, std::string_view b, bool ignore_case) {
  thread_local std::unique_ptr<UCollator, CollatorCloser> respecting(OpenCollator(false));
  thread_local std::unique_ptr<UCollator, CollatorCloser> ignoring(OpenCollator(true));
  UCollator* collator = ignore_case ? ignoring.get() : respecting.get();
  const std::vector<UChar> ua = ToUnicode(a);
  const std::vector<UChar> ub = ToUnicode(b);
  // Without a collator, UTF-16 code units decide: "Z" (0x5A) comes before "a" (0x61).
  if (collator == nullptr) return ua < ub ? -1 : (ub < ua ? 1 : 0);
  switch (ucol_strcoll(collator, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                       static_cast<int32_t>(ub.size()))) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
  }
}

}  // namespace dbf
