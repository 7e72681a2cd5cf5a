// Locale-aware comparison: the LCID table and a cache of ICU collators.
#include "platform/collation.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/code_page.h"

namespace platform {
namespace {

struct LcidEntry {
  uint32_t lcid;
  const char* icuName;
  int ansiCodePage;
};

// The locales of the language-driver table (and a few neighbours), ascending by LCID.
constexpr LcidEntry kLcids[] = {
    {0x401, "ar_SA", 1256}, {0x402, "bg_BG", 1251},  {0x404, "zh_TW", 950},
    {0x405, "cs_CZ", 1250}, {0x406, "da_DK", 1252},  {0x407, "de_DE", 1252},
    {0x408, "el_GR", 1253}, {0x409, "en_US", 1252},  {0x40A, "es_ES@collation=traditional", 1252},
    {0x40B, "fi_FI", 1252}, {0x40C, "fr_FR", 1252},  {0x40D, "he_IL", 1255},
    {0x40E, "hu_HU", 1250}, {0x40F, "is_IS", 1252},  {0x410, "it_IT", 1252},
    {0x411, "ja_JP", 932},  {0x412, "ko_KR", 949},   {0x413, "nl_NL", 1252},
    {0x414, "nb_NO", 1252}, {0x415, "pl_PL", 1250},  {0x416, "pt_BR", 1252},
    {0x419, "ru_RU", 1251}, {0x41B, "sk_SK", 1250},  {0x41D, "sv_SE", 1252},
    {0x41E, "th_TH", 874},  {0x41F, "tr_TR", 1254},  {0x804, "zh_CN", 936},
    {0x807, "de_CH", 1252}, {0x809, "en_GB", 1252},  {0x80C, "fr_BE", 1252},
    {0x816, "pt_PT", 1252}, {0xC04, "zh_HK", 950},   {0xC0A, "es_ES", 1252},
    {0xC0C, "fr_CA", 1252}, {0x100C, "fr_CH", 1252}, {0x21004, "zh_SG@collation=stroke", 936},
};

const LcidEntry* FindEntry(uint32_t lcid) {
  for (const auto& e : kLcids) {
    if (e.lcid == lcid) return &e;
  }
  return nullptr;
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The collator of (lcid, strength), opened once; nullptr when ICU has none. Tertiary is the
// default order (case counts), secondary ignores case, primary ignores case and accents.
const UCollator* CollatorAt(uint32_t lcid, UCollationStrength strength) {
  // The last collator this thread asked for: collators live for the whole run.
  thread_local uint32_t lastLcid = 0;
  thread_local UCollationStrength lastStrength = UCOL_TERTIARY;
  thread_local const UCollator* lastCollator = nullptr;
  if (lastLcid != 0 && lcid == lastLcid && strength == lastStrength) return lastCollator;
  static std::mutex mutex;
  static std::map<std::pair<uint32_t, int>, Collator> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(lcid, static_cast<int>(strength));
  auto it = cache.find(key);
  if (it == cache.end()) {
    Collator collator;
    if (const LcidEntry* e = FindEntry(lcid)) {
      UErrorCode status = U_ZERO_ERROR;
      collator.reset(ucol_open(e->icuName, &status));
      if (U_FAILURE(status)) {
        collator.reset();
      } else if (strength != UCOL_TERTIARY) {
        ucol_setStrength(collator.get(), strength);
      }
    }
    it = cache.emplace(key, std::move(collator)).first;
  }
  lastLcid = lcid;
  lastStrength = strength;
  lastCollator = it->second.get();
  return lastCollator;
}

const UCollator* CollatorFor(uint32_t lcid, bool ignoreCase) {
  return CollatorAt(lcid, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
}

int CompareWith(const UCollator* collator, std::string_view a, std::string_view b, int codePage) {
  if (collator == nullptr || !IsCodePageInstalled(codePage)) return 0;
  if (a == b) return 0;  // the same bytes are the same text
  // Short texts of a single-byte page: converted on the stack.
  constexpr size_t kShort = 256;
  if (a.size() <= kShort && b.size() <= kShort) {
    if (const char16_t* table = SingleByteToUtf16Table(codePage)) {
      UChar ua[kShort];
      UChar ub[kShort];
      for (size_t i = 0; i < a.size(); ++i) ua[i] = table[static_cast<uint8_t>(a[i])];
      for (size_t i = 0; i < b.size(); ++i) ub[i] = table[static_cast<uint8_t>(b[i])];
      const UCollationResult r = ucol_strcoll(collator, ua, static_cast<int32_t>(a.size()), ub,
                                              static_cast<int32_t>(b.size()));
      return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    }
  }
  const std::u16string ua = CodePageToUtf16(a, codePage);
  const std::u16string ub = CodePageToUtf16(b, codePage);
  const UCollationResult r = ucol_strcoll(
      collator, reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
      reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace

uint32_t UserDefaultLcid() { return kUserDefaultLcid; }

const char* LocaleNameOfLcid(uint32_t lcid) {
  const LcidEntry* e = FindEntry(lcid);
  return e ? e->icuName : nullptr;
}

int LocaleAnsiCodePage(uint32_t lcid) {
  const LcidEntry* e = FindEntry(lcid);
  return e ? e->ansiCodePage : 0;
}

std::vector<uint32_t> SupportedLcids() {
  std::vector<uint32_t> result;
  for (const auto& e : kLcids) {
    if (CollatorFor(e.lcid, false) != nullptr) result.push_back(e.lcid);
  }
  return result;
}

bool IsLcidSupported(uint32_t lcid) { return CollatorFor(lcid, false) != nullptr; }

int CompareLocale(uint32_t lcid, std::string_view a, std::string_view b, int codePage,
                  bool ignoreCase) {
  return CompareWith(CollatorFor(lcid, ignoreCase), a, b, codePage);
}

int CompareLocalePrimary(uint32_t lcid, std::string_view a, std::string_view b, int codePage) {
  return CompareWith(CollatorAt(lcid, UCOL_PRIMARY), a, b, codePage);
}

bool LowerCaseSingleByte(std::string& text, int codePage) {
  if (!IsSingleByteCodePage(codePage)) return false;
  const char16_t* table = SingleByteToUtf16Table(codePage);
  if (table == nullptr) return false;
  std::string lower = text;
  for (char& c : lower) {
    const char16_t u = table[static_cast<uint8_t>(c)];
    const UChar32 l = u_tolower(u);
    if (l == u) continue;
    if (l > 0xFFFF) return false;
    const ExactConversion r =
        Utf16ToCodePageExact(std::u16string(1, static_cast<char16_t>(l)), codePage);
    if (!r.ok() || r.bytes.size() != 1) return false;
    c = r.bytes[0];
  }
  text = std::move(lower);
  return true;
}

int CompareLocaleUtf16(uint32_t lcid, std::u16string_view a, std::u16string_view b,
                       bool ignoreCase) {
  const UCollator* collator = CollatorFor(lcid, ignoreCase);
  if (collator == nullptr) return 0;
  if (a == b) return 0;
  const UCollationResult r = ucol_strcoll(
      collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
      reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace platform
