// The word collections of the expression compiler: owning, non-owning and sorted lists.
#pragma once

#include <string>
#include <vector>

namespace dbf {

class TExprWord;

// A list of words that owns them: releasing an item frees it.
class TOCollection {
 public:
  explicit TOCollection(int capacity = 0) { items_.reserve(static_cast<size_t>(capacity)); }
  virtual ~TOCollection();
  TOCollection(const TOCollection&) = delete;
  TOCollection& operator=(const TOCollection&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TExprWord* At(int i) const { return items_[static_cast<size_t>(i)]; }
  void Add(TExprWord* item) { items_.push_back(item); }
  void InsertAt(int i, TExprWord* item) { items_.insert(items_.begin() + i, item); }
  void SetAt(int i, TExprWord* item) { items_[static_cast<size_t>(i)] = item; }
  const std::vector<TExprWord*>& Items() const { return items_; }
  // Removes the item at i without freeing it.
  void DeleteAt(int i) { items_.erase(items_.begin() + i); }
  // Removes the item at i and frees it.
  void ReleaseAt(int i);
  // Frees every item and empties the list.
  void ReleaseAll();

 protected:
  virtual void ReleaseItem(TExprWord* item);
  std::vector<TExprWord*> items_;
};

// A collection that only refers to its items.
class TNoOwnerCollection : public TOCollection {
 public:
  using TOCollection::TOCollection;
  ~TNoOwnerCollection() override { items_.clear(); }

 protected:
  void ReleaseItem(TExprWord*) override {}
};

// The words of one expression text, in order; one word may occur many times.
class TExprCollection : public TNoOwnerCollection {
 public:
  using TNoOwnerCollection::TNoOwnerCollection;
};

// A collection kept in the order of its items' keys.
class TSortedCollection : public TOCollection {
 public:
  using TOCollection::TOCollection;
  bool AllowDuplicates = false;

  // Negative, zero or positive as key a sorts before, with or after key b.
  virtual int CompareKeys(const void* a, const void* b) const = 0;
  // Position of this very item, or -1.
  virtual int IndexOfItem(const TExprWord* item) const;
  virtual void InsertSorted(TExprWord* item);
  virtual void ReinsertItem(TExprWord* item);
  virtual const void* KeyOfItem(const TExprWord* item) const { return item; }
  // Binary search: index is the first position whose key is not below `key`; returns whether
  // an equal key was found (with duplicates, index is the first of the equal keys).
  virtual bool FindKey(const void* key, int& index) const;
};

// Words made once and shared by many lists: `sorted` in the order of a word list, `by_address`
// the same words ordered by address (to tell them from a list's own words).
struct TSharedWords {
  std::vector<TExprWord*> sorted;
  std::vector<TExprWord*> by_address;
  bool allow_duplicates = false;  // the lists that share them allow duplicates too
  bool Holds(const TExprWord* word) const;
};

// The parser's word list, sorted by name ignoring the case of ASCII letters. With duplicates,
// the most recently inserted of several same-named words stands first.
class TExpressList : public TSortedCollection {
 public:
  using TSortedCollection::TSortedCollection;
  ~TExpressList() override;
  int CompareKeys(const void* a, const void* b) const override;
  const void* KeyOfItem(const TExprWord* item) const override;
  // The first word named `name`, or none.
  TExprWord* Lookup(const std::string& name) const;
  // Frees the list's own words and holds `shared`'s words, in their order, without owning
  // them; words inserted later are the list's own. `shared` must outlive the list.
  void ShareWords(const TSharedWords& shared);

 protected:
  void ReleaseItem(TExprWord* item) override;

 private:
  const TSharedWords* shared_ = nullptr;
};

// Compares two names byte by byte after folding a to z onto A to Z.
int CompareNamesIgnoringCase(const std::string& a, const std::string& b);

}  // namespace dbf
