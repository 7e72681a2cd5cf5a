// Locale-aware comparison by the collation tables generated from the locales' collators.
//
// Every build compares with the same tables (collation_data.inc, made by tools/gen-collation),
// so an index made on one system is in the order the other expects. A text is cut into
// collation elements (the longest contraction of the locale first, else one element list per
// character); two texts are then compared by their primary weights, then their secondary
// weights (from the end for a locale that sorts accents backwards), then their tertiary
// weights; each level skips the elements that carry no weight there. Characters the tables do
// not hold sort after all others by their code, with common accent and case weights.
//
// This is the order of the ICU collators the tables were written from, for texts of the Latin
// and Cyrillic scripts. Where those collators do more, the tables keep the root order: locales
// that put their own script first (Russian, Bulgarian, Greek, Hebrew, Arabic, Thai) sort Latin
// before it here; combining marks are not reordered or composed (Hebrew points, Greek
// accents); Thai vowels are not moved before their consonant; and characters outside the
// single-byte code pages (the ideographs of the Chinese, Japanese and Korean pages) sort by
// their code.
#include "platform/collation.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace platform {
namespace {

struct CollationElement {
  uint16_t p;
  uint16_t s;
  uint16_t t;
};
struct CollationEntry {
  char16_t text[3];
  uint16_t first;
  uint16_t count;
};
struct LowerCasePair {
  char16_t upper;
  char16_t lower;
};
struct CollationLocale {
  uint32_t lcid;
  uint16_t firstEntry;
  uint16_t entryCount;
  bool backwardsSecondary;
  bool shifted;  // variable elements (blanks, punctuation) are ignored
  uint16_t variableRank;
};

#include "platform/collation_data.inc"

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

// One element with the primary widened, so that unknown characters fit after all others.
struct Element {
  uint32_t p;
  uint16_t s;
  uint16_t t;
};

struct Contraction {
  std::u16string text;
  uint16_t first;
  uint16_t count;
};

// The root order with one locale's changes laid over it.
struct Collator {
  bool backwardsSecondary = false;
  bool shifted = false;
  uint32_t variableRank = 0;
  std::vector<int32_t> single = std::vector<int32_t>(0x10000, -1);  // entry per character
  std::vector<std::pair<uint16_t, uint16_t>> spans;                 // first, count
  std::map<char16_t, std::vector<Contraction>> contractions;        // longest first
  std::vector<bool> startsContraction = std::vector<bool>(0x10000, false);
};

const CollationLocale* FindTable(uint32_t lcid) {
  for (const auto& l : kLocaleTables) {
    if (l.lcid == lcid) return &l;
  }
  return nullptr;
}

void Apply(Collator& c, const CollationLocale& table) {
  for (uint32_t i = 0; i < table.entryCount; ++i) {
    const CollationEntry& e = kEntries[table.firstEntry + i];
    const size_t length = e.text[2] != 0 ? 3 : (e.text[1] != 0 ? 2 : 1);
    if (length == 1) {
      c.single[e.text[0]] = static_cast<int32_t>(c.spans.size());
      c.spans.emplace_back(e.first, e.count);
      continue;
    }
    auto& list = c.contractions[e.text[0]];
    const std::u16string text(e.text, length);
    bool replaced = false;
    for (Contraction& k : list) {
      if (k.text == text) {
        k.first = e.first;
        k.count = e.count;
        replaced = true;
      }
    }
    if (!replaced) list.push_back(Contraction{text, e.first, e.count});
    c.startsContraction[e.text[0]] = true;
  }
  for (auto& [first, list] : c.contractions) {
    std::stable_sort(list.begin(), list.end(), [](const Contraction& a, const Contraction& b) {
      return a.text.size() > b.text.size();
    });
  }
}

std::unique_ptr<Collator> BuildCollator(uint32_t lcid) {
  const CollationLocale* root = FindTable(0);
  const CollationLocale* table = FindTable(lcid);
  if (lcid == 0 || root == nullptr || table == nullptr) return nullptr;
  auto c = std::make_unique<Collator>();
  c->backwardsSecondary = table->backwardsSecondary;
  c->shifted = table->shifted;
  c->variableRank = table->variableRank;
  Apply(*c, *root);
  Apply(*c, *table);
  return c;
}

// The collator of `lcid`, built once; nullptr when the tables have none.
const Collator* CollatorFor(uint32_t lcid) {
  thread_local uint32_t lastLcid = 0;
  thread_local const Collator* lastCollator = nullptr;
  if (lastLcid != 0 && lcid == lastLcid) return lastCollator;
  static std::mutex mutex;
  static std::map<uint32_t, std::unique_ptr<Collator>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(lcid);
  if (it == cache.end()) it = cache.emplace(lcid, BuildCollator(lcid)).first;
  lastLcid = lcid;
  lastCollator = it->second.get();
  return lastCollator;
}

void AppendSpan(std::vector<Element>& out, uint16_t first, uint16_t count) {
  for (uint16_t k = 0; k < count; ++k) {
    const CollationElement& e = kElements[first + k];
    out.push_back(Element{e.p, e.s, e.t});
  }
}

// The elements of one text, made as far as a comparison needs them: the primary comparison
// usually ends at the first letters that differ.
class ElementReader {
 public:
  ElementReader(const Collator& c, std::u16string_view text, std::vector<Element>& out)
      : c_(c), text_(text), out_(out) {
    out_.clear();
  }

  // The next element with a primary weight (0 at the end of the text).
  uint32_t NextPrimary() {
    for (;;) {
      while (read_ < out_.size()) {
        const uint32_t p = out_[read_++].p;
        if (p != 0) return p;
      }
      if (!Fill()) return 0;
    }
  }

  // Makes the rest of the elements.
  void Finish() {
    while (Fill()) {
    }
  }

 private:
  // Appends the elements of the next character (or contraction); false at the end.
  bool Fill() {
    if (pos_ >= text_.size()) return false;
    const size_t before = out_.size();
    const char16_t ch = text_[pos_];
    bool matched = false;
    if (c_.startsContraction[ch]) {
      auto k = c_.contractions.find(ch);
      for (const Contraction& con : k->second) {
        if (text_.substr(pos_, con.text.size()) == con.text) {
          AppendSpan(out_, con.first, con.count);
          pos_ += con.text.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) {
      const int32_t entry = c_.single[ch];
      if (entry >= 0) {
        AppendSpan(out_, c_.spans[entry].first, c_.spans[entry].second);
      } else {
        out_.push_back(Element{kPrimaryCount + ch, kCommonSecondary, kCommonTertiary});
      }
      ++pos_;
    }
    if (c_.shifted) DropVariable(before);
    return true;
  }

  // In a locale that ignores variable elements (blanks, punctuation), drops them and the
  // accents that follow them.
  void DropVariable(size_t from) {
    size_t w = from;
    for (size_t i = from; i < out_.size(); ++i) {
      const Element e = out_[i];
      if (e.p != 0 && e.p <= c_.variableRank) {
        afterVariable_ = true;
        continue;
      }
      if (e.p == 0 && afterVariable_) continue;
      if (e.p != 0) afterVariable_ = false;
      out_[w++] = e;
    }
    out_.resize(w);
  }

  const Collator& c_;
  std::u16string_view text_;
  std::vector<Element>& out_;
  size_t pos_ = 0;
  size_t read_ = 0;
  bool afterVariable_ = false;
};

template <typename Weight>
int CompareLevel(const std::vector<Element>& a, const std::vector<Element>& b, Weight weight,
                 bool backwards) {
  const auto next = [&](const std::vector<Element>& v, size_t& i) -> uint32_t {
    while (i < v.size()) {
      const size_t at = backwards ? v.size() - 1 - i : i;
      ++i;
      const uint32_t w = weight(v[at]);
      if (w != 0) return w;
    }
    return 0;
  };
  size_t i = 0, j = 0;
  for (;;) {
    const uint32_t wa = next(a, i);
    const uint32_t wb = next(b, j);
    if (wa != wb) return wa < wb ? -1 : 1;
    if (wa == 0) return 0;
  }
}

// Where the two texts start to differ, moved back until no contraction can reach across (none
// of the two characters before starts one, contractions being at most three long). The same
// beginning is then cut into the same elements and weighs the same at every level, so it can
// be left out, except where accents are compared from the end or variable elements dropped.
size_t CommonStart(const Collator& c, std::u16string_view a, std::u16string_view b) {
  if (c.backwardsSecondary || c.shifted) return 0;
  size_t n = 0;
  const size_t limit = a.size() < b.size() ? a.size() : b.size();
  while (n < limit && a[n] == b[n]) ++n;
  while (n > 0 && (c.startsContraction[a[n - 1]] || (n >= 2 && c.startsContraction[a[n - 2]]))) {
    --n;
  }
  return n;
}

// Strength: 1 the base letters only, 2 with accents, 3 with case too.
int CompareWith(const Collator& c, std::u16string_view a, std::u16string_view b, int strength) {
  const size_t common = CommonStart(c, a, b);
  a.remove_prefix(common);
  b.remove_prefix(common);
  thread_local std::vector<Element> ea, eb;
  ElementReader ra(c, a, ea);
  ElementReader rb(c, b, eb);
  for (;;) {
    const uint32_t pa = ra.NextPrimary();
    const uint32_t pb = rb.NextPrimary();
    if (pa != pb) return pa < pb ? -1 : 1;
    if (pa == 0) break;
  }
  if (strength < 2) return 0;
  ra.Finish();
  rb.Finish();
  int r = CompareLevel(
      ea, eb, [](const Element& e) { return uint32_t{e.s}; }, c.backwardsSecondary);
  if (r != 0 || strength < 3) return r;
  return CompareLevel(
      ea, eb, [](const Element& e) { return uint32_t{e.t}; }, false);
}

// Sort keys: each level's nonzero weights in the order CompareLevel reads them, then a
// terminator of zeros that sorts before any weight. A primary takes two bytes, or, from 0xFFFF
// on (characters the tables do not hold), 0xFFFF and two more bytes; the accent and case
// weights of the tables take one byte.
constexpr uint32_t MaxWeight(int level) {
  uint32_t m = level == 2 ? kCommonSecondary : kCommonTertiary;
  for (const CollationElement& e : kElements) {
    const uint32_t w = level == 2 ? e.s : e.t;
    if (w > m) m = w;
  }
  return m;
}
static_assert(MaxWeight(2) <= 0xFF && MaxWeight(3) <= 0xFF, "accent and case weights in a byte");
static_assert(kPrimaryCount <= 0xFFFF, "a primary past 0xFFFF in two more bytes");

void AppendPrimary(std::string& out, uint32_t p) {
  if (p < 0xFFFF) {
    out.push_back(static_cast<char>(p >> 8));
    out.push_back(static_cast<char>(p & 0xFF));
  } else {
    out.push_back(static_cast<char>(0xFF));
    out.push_back(static_cast<char>(0xFF));
    out.push_back(static_cast<char>((p - 0xFFFF) >> 8));
    out.push_back(static_cast<char>((p - 0xFFFF) & 0xFF));
  }
}

}  // namespace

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
    if (CollatorFor(e.lcid) != nullptr) result.push_back(e.lcid);
  }
  return result;
}

bool IsLcidSupported(uint32_t lcid) { return CollatorFor(lcid) != nullptr; }

namespace {

int CompareBytes(uint32_t lcid, std::string_view a, std::string_view b, int codePage,
                 int strength) {
  const Collator* collator = CollatorFor(lcid);
  if (collator == nullptr || !IsCodePageInstalled(codePage)) return 0;
  if (a == b) return 0;  // the same bytes are the same text
  constexpr size_t kShort = 256;
  if (a.size() <= kShort && b.size() <= kShort) {
    if (const char16_t* table = SingleByteToUtf16Table(codePage)) {
      char16_t ua[kShort];
      char16_t ub[kShort];
      for (size_t i = 0; i < a.size(); ++i) ua[i] = table[static_cast<uint8_t>(a[i])];
      for (size_t i = 0; i < b.size(); ++i) ub[i] = table[static_cast<uint8_t>(b[i])];
      return CompareWith(*collator, std::u16string_view(ua, a.size()),
                         std::u16string_view(ub, b.size()), strength);
    }
  }
  return CompareWith(*collator, CodePageToUtf16(a, codePage), CodePageToUtf16(b, codePage),
                     strength);
}

char16_t LowerCaseOf(char16_t u) {
  const auto* end = std::end(kLowerCase);
  const auto* it = std::lower_bound(std::begin(kLowerCase), end, u,
                                    [](const LowerCasePair& p, char16_t v) { return p.upper < v; });
  return it != end && it->upper == u ? it->lower : u;
}

}  // namespace

int CompareLocale(uint32_t lcid, std::string_view a, std::string_view b, int codePage,
                  bool ignoreCase) {
  return CompareBytes(lcid, a, b, codePage, ignoreCase ? 2 : 3);
}

int CompareLocalePrimary(uint32_t lcid, std::string_view a, std::string_view b, int codePage) {
  return CompareBytes(lcid, a, b, codePage, 1);
}

bool LowerCaseSingleByte(std::string& text, int codePage) {
  if (!IsSingleByteCodePage(codePage)) return false;
  const char16_t* table = SingleByteToUtf16Table(codePage);
  if (table == nullptr) return false;
  std::string lower = text;
  for (char& c : lower) {
    const char16_t u = table[static_cast<uint8_t>(c)];
    const char16_t l =
        u < 0x80 ? static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u) : LowerCaseOf(u);
    if (l == u) continue;
    const ExactConversion r = Utf16ToCodePageExact(std::u16string(1, l), codePage);
    if (!r.ok() || r.bytes.size() != 1) return false;
    c = r.bytes[0];
  }
  text = std::move(lower);
  return true;
}

int CompareLocaleUtf16(uint32_t lcid, std::u16string_view a, std::u16string_view b,
                       bool ignoreCase) {
  const Collator* collator = CollatorFor(lcid);
  if (collator == nullptr) return 0;
  if (a == b) return 0;
  return CompareWith(*collator, a, b, ignoreCase ? 2 : 3);
}

bool AppendSortKeyUtf16(uint32_t lcid, std::u16string_view text, bool ignoreCase,
                        std::string& out) {
  const Collator* collator = CollatorFor(lcid);
  if (collator == nullptr) return false;
  thread_local std::vector<Element> elements;
  ElementReader reader(*collator, text, elements);
  reader.Finish();
  for (const Element& e : elements) {
    if (e.p != 0) AppendPrimary(out, e.p);
  }
  out.append(2, '\0');
  const size_t n = elements.size();
  for (size_t i = 0; i < n; ++i) {
    const Element& e = elements[collator->backwardsSecondary ? n - 1 - i : i];
    if (e.s != 0) out.push_back(static_cast<char>(e.s));
  }
  out.push_back('\0');
  if (ignoreCase) return true;
  for (const Element& e : elements) {
    if (e.t != 0) out.push_back(static_cast<char>(e.t));
  }
  out.push_back('\0');
  return true;
}

}  // namespace platform
