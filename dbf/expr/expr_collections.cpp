// Word collections: ownership, sorted insertion and the binary search over names.
#include "dbf/expr/expr_collections.h"

#include <algorithm>
#include <functional>

#include "dbf/expr/expr_word_classes.h"

namespace dbf {

// Keeps words in flat vectors, where the virtual ReleaseItem decides whether a word leaving a list
// is also freed. Insertion, lookup and the search for one particular item all go through FindKey,
// a binary search, so a sorted list must stay in CompareKeys order. A word list can start from a
// shared set; it then frees only words that this set does not hold.
TOCollection::~TOCollection() { ReleaseAll(); }

void TOCollection::ReleaseItem(TExprWord* item) { delete item; }

void TOCollection::ReleaseAt(int i) {
  TExprWord* item = At(i);
  DeleteAt(i);
  ReleaseItem(item);
}

void TOCollection::ReleaseAll() {
  std::vector<TExprWord*> items;
  // The list is already empty while its words are being freed.
  items.swap(items_);
  for (TExprWord* item : items) ReleaseItem(item);
}

bool TSortedCollection::FindKey(const void* key, int& index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = CompareKeys(KeyOfItem(At(middle)), key);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Ends the loop at once with index on the match. With duplicates the search goes on to the
        // left: in A, B, B, B, C a search for B hits 2, then 0, then 1, and returns 1.
        if (!AllowDuplicates) low = middle;
      }
    }
  }
  index = low;
  return found;
}

int TSortedCollection::IndexOfItem(const TExprWord* item) const {
  int i;
  if (!FindKey(KeyOfItem(item), i)) return -1;
  if (!AllowDuplicates) return At(i) == item ? i : -1;
  const void* key = KeyOfItem(item);
  for (; i < Count() && CompareKeys(KeyOfItem(At(i)), key) == 0; ++i) {
    if (At(i) == item) return i;
  }
  return -1;
}

void TSortedCollection::InsertSorted(TExprWord* item) {
  int i;
  if (FindKey(KeyOfItem(item), i) && !AllowDuplicates) return;
  InsertAt(i, item);
}

void TSortedCollection::ReinsertItem(TExprWord* item) {
  int i;
  if (FindKey(KeyOfItem(item), i)) DeleteAt(i);
  InsertSorted(item);
}

int CompareNamesIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned ca = static_cast<unsigned char>(a[i]);
    unsigned cb = static_cast<unsigned char>(b[i]);
    // Folding upwards also fixes where other characters sort: '_' (95) comes after every letter,
    // as Z is 90.
    if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
    if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool TSharedWords::Holds(const TExprWord* word) const {
  return std::binary_search(by_address.begin(), by_address.end(), word,
                            std::less<const TExprWord*>());
}

// The list's own words are freed here: the base's destructor would free the shared ones too.
TExpressList::~TExpressList() { ReleaseAll(); }

void TExpressList::ReleaseItem(TExprWord* item) {
  if (shared_ == nullptr || !shared_->Holds(item)) delete item;
}

void TExpressList::ShareWords(const TSharedWords& shared) {
  // Must come before shared_ changes, because ReleaseItem recognises words of the previous set
  // through it.
  ReleaseAll();
  shared_ = &shared;
  AllowDuplicates = shared.allow_duplicates;
  items_ = shared.sorted;
}

int TExpressList::CompareKeys(const void* a, const void* b) const {
  return CompareNamesIgnoringCase(*static_cast<const std::string*>(a),
                                  *static_cast<const std::string*>(b));
}

const void* TExpressList::KeyOfItem(const TExprWord* item) const { return &item->Name(); }

TExprWord* TExpressList::Lookup(const std::string& name) const {
  int i;
  return FindKey(&name, i) ? At(i) : nullptr;
}

}  // namespace dbf
