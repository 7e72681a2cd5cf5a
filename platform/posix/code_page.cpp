// Code page converters over ICU: the Windows numbers as ICU's names, and ICU's calls for one
// byte, one character or a whole text.
#include "platform/code_page.h"

#include <unicode/ucnv.h>

#include <string>

#include "platform/system_primitives.h"

namespace platform::os {

// Wraps an ICU converter so that code pages can be opened by Windows number and used for single
// characters or whole texts. OpenConverter turns the number into an ICU name and returns null when
// there is no such name or ICU cannot open it. The converter keeps its callbacks and fallback flag
// between calls, so the encoding functions set the fallback flag they need before converting.
// Conversion failures come back as false or as an empty text, not as exceptions.
struct PageConverter {
  UConverter* converter;
};

// The ICU converter is closed first, since its pointer lives in the wrapper that is then deleted.
void PageConverterCloser::operator()(PageConverter* c) const {
  ucnv_close(c->converter);
  delete c;
}

namespace {

// Windows code page number -> ICU converter name, for the pages whose ICU name does not
// follow from the number alone.
std::string IcuName(int codePage) {
  switch (codePage) {
    case 10000:
      return "macintosh";
    case 10006:
      return "x-mac-greek";
    case 10007:
      return "x-mac-cyrillic";
    case 10029:
      return "x-mac-centraleurroman";
    case 10081:
      return "x-mac-turkish";
    case 20127:
      return "US-ASCII";
    case 65001:
      return "UTF-8";
    default:
      break;
  }
  // The ISO part number is the distance from 28590: 28591 gives ISO-8859-1 and 28605 gives
  // ISO-8859-15.
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
      (codePage >= 1250 && codePage <= 1258)) {
    return "windows-" + std::to_string(codePage);
  }
  // A number in this range, such as 850 for "ibm-850", is only a candidate: if ICU has no
  // converter of that name, OpenConverter returns null.
  if (codePage >= 437 && codePage <= 869) return "ibm-" + std::to_string(codePage);
  return "";
}

// Both types are 16-bit code units. The view need not end in a zero, so callers pass its size
// along with this pointer.
const UChar* Units(std::u16string_view text) { return reinterpret_cast<const UChar*>(text.data()); }

}  // namespace

// POSIX has no system code pages: those of the French Windows the application was made for.
int SystemAnsiCodePage() { return kAnsiCodePage; }
int SystemOemCodePage() { return kOemCodePage; }

Converter OpenConverter(int codePage) {
  const std::string name = IcuName(codePage);
  if (name.empty()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name.c_str(), &status);
  // ICU warnings do not count as failures here, so a converter opened with a warning is still
  // used.
  if (U_FAILURE(status)) {
    if (c != nullptr) ucnv_close(c);
    return nullptr;
  }
  return Converter(new PageConverter{c});
}

bool IsSingleByte(PageConverter& c) { return ucnv_getMaxCharSize(c.converter) == 1; }

bool DecodeByte(PageConverter& c, uint8_t byte, char16_t* character) {
  const char in = static_cast<char>(byte);
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(c.converter);
  // With the stop callback an unmapped byte is an error. ICU's default would put a substitute
  // character in its place and the call would look successful.
  ucnv_setToUCallBack(c.converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const int32_t n = ucnv_toUChars(c.converter, out, 4, &in, 1, &status);
  // Exactly one UTF-16 unit must come out. A lead byte of a multi-byte page is an incomplete
  // character on its own and gives false.
  if (!U_SUCCESS(status) || n != 1) return false;
  *character = out[0];
  return true;
}

// With ICU's fallback mappings: its best fit.
bool EncodeByte(PageConverter& c, std::u16string_view character, uint8_t* byte) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFallback(c.converter, true);
  char out[4];
  // ICU functions return at once when handed a failed status, so it is cleared before the
  // conversion.
  status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(c.converter);
  const int32_t n = ucnv_fromUChars(c.converter, out, 4, Units(character),
                                    static_cast<int32_t>(character.size()), &status);
  // A character that needs two or more bytes in this page is refused, and the caller's byte stays
  // untouched.
  if (!U_SUCCESS(status) || n != 1) return false;
  *byte = static_cast<uint8_t>(out[0]);
  return true;
}

std::u16string DecodeText(PageConverter& c, std::string_view bytes) {
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c.converter, reinterpret_cast<UChar*>(out.data()),
                            static_cast<int32_t>(out.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  // On overflow ICU returns the full length needed, so the second try gets a buffer of that size
  // plus one unit for the terminator. The status must be cleared or the second call would do
  // nothing.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n) + 1, u'\0');
    status = U_ZERO_ERROR;
    ucnv_reset(c.converter);
    n = ucnv_toUChars(c.converter, reinterpret_cast<UChar*>(out.data()),
                      static_cast<int32_t>(out.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
  }
  // A failure gives an empty text, the same result as for empty input.
  if (U_FAILURE(status)) return u"";
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string EncodeText(PageConverter& c, std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(c.converter, "?", 1, &status);
  // Clearing the status lets the conversion run even if the page did not accept "?" as its
  // substitute.
  status = U_ZERO_ERROR;
  ucnv_setFallback(c.converter, true);
  // Four bytes for each UTF-16 unit, plus four spare: a text of 10 units gets 44 bytes. The string
  // is cut to the real length afterwards.
  std::string out(text.size() * 4 + 4, '\0');
  const int32_t n = ucnv_fromUChars(c.converter, out.data(), static_cast<int32_t>(out.size()),
                                    Units(text), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return "";
  out.resize(static_cast<size_t>(n));
  return out;
}

// With ICU's fallback mappings off.
bool EncodeExactly(PageConverter& c, std::u16string_view character, std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // The flag is set on every call because EncodeByte and EncodeText leave fallbacks on in the same
  // converter.
  ucnv_setFallback(c.converter, false);
  char bytes[8];
  status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(c.converter);
  const int32_t n = ucnv_fromUChars(c.converter, bytes, sizeof bytes, Units(character),
                                    static_cast<int32_t>(character.size()), &status);
  if (U_FAILURE(status) || n <= 0) return false;
  // The bytes are appended, so a caller can gather several characters in one string; on failure
  // the string is unchanged.
  out->append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace platform::os
