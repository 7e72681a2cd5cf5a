// The tree checker of a tag: reads pages directly and reports every broken invariant.
#include "dbf/index/index_check.h"

#include <set>

#include "dbf/base/coding.h"
#include "dbf/index/index_file.h"

namespace dbf {
namespace {

// Walks the tree of the selected tag depth first from its root, loading each page into a buffer of
// its own, and gathers leaf entries and problem texts in one result. Visit hands the greatest key
// of a subtree up to the parent page, which compares it with its separator. After the walk Run
// compares neighbouring entries, which also finds disorder across leaf boundaries. The visited
// blocks and the leaf depth are shared by the whole walk and Run moves the result out, so a
// Checker serves one run.
class Checker {
 public:
  explicit Checker(TIndexFile& index) : index_(index) {}

  TIndexCheckResult Run() {
    const int32_t root = index_.RootBlock();
    std::string greatest;
    Visit(root, 0, &greatest);
    for (size_t i = 1; i < result_.entries.size(); ++i) {
      const auto& a = result_.entries[i - 1].key;
      const auto& b = result_.entries[i].key;
      if (index_.KeyCompare(reinterpret_cast<const uint8_t*>(a.data()),
                            reinterpret_cast<const uint8_t*>(b.data())) > 0) {
        Problem("keys out of order at entry " + std::to_string(i) + " (record " +
                std::to_string(result_.entries[i].recNo) + ")");
      }
    }
    return std::move(result_);
  }

 private:
  void Problem(const std::string& text) { result_.problems.push_back(text); }

  // Visits block b at depth d; *greatest receives the greatest key below it.
  void Visit(int32_t block, int depth, std::string* greatest) {
    // Past 100 problems no further block is entered, which bounds the report on a badly damaged
    // tree.
    if (result_.problems.size() > 100) return;
    const std::string where = "block " + std::to_string(block);
    if (block <= 0 || block >= index_.CountRecords()) {
      Problem(where + " lies outside the file");
      return;
    }
    // A second arrival means a cycle or a shared subtree; returning here is what makes the
    // recursion end on a cycle.
    if (!seen_.insert(block).second) {
      Problem(where + " is reached twice");
      return;
    }
    if (depth > kMaxTreeDepth) {
      Problem(where + " lies deeper than " + std::to_string(kMaxTreeDepth) + " levels");
      return;
    }
    std::vector<uint8_t> page(index_.RecordSize(), 0);
    index_.LoadRecord(block, page.data());
    const bool mdx = index_.IsMultipleIndex();
    const int pageHeader = mdx ? 8 : 4;
    const int recordLength = index_.KeyRecordLength();
    const int keysPerPage = index_.KeysPerPage();
    const int keyLength = index_.KeyLength();
    // The key follows the numbers of its entry: one number in the multiple form (child or record
    // at 0), two in the other (child at 0, record at 4).
    const int keyOffset = mdx ? 4 : 8;
    // The count is unsigned, so a negative one on disk fails the upper bound too.
    const uint32_t n = DecodeFixed32(page.data());
    if (n > static_cast<uint32_t>(keysPerPage)) {
      Problem(where + " holds " + std::to_string(n) + " entries, above " +
              std::to_string(keysPerPage));
      return;
    }
    auto entry = [&](int i) { return page.data() + pageHeader + i * recordLength; };
    auto child = [&](int i) { return static_cast<int32_t>(DecodeFixed32(entry(i))); };
    auto key = [&](int i) {
      return std::string(reinterpret_cast<const char*>(entry(i) + keyOffset), keyLength);
    };
    // A page carries no type mark. The child number behind the last key tells an inner page in the
    // multiple form, the first child number in the other.
    const bool inner =
        mdx ? (n < static_cast<uint32_t>(keysPerPage) && child(n) != 0) : child(0) != 0;
    if (!inner) {
      if (leafDepth_ < 0) leafDepth_ = depth;
      if (leafDepth_ != depth) Problem(where + ": leaves at different depths");
      if (n < static_cast<uint32_t>(keysPerPage) && DecodeFixed32(entry(n) + (mdx ? 0 : 4)) != 0) {
        Problem(where + ": the number after the last entry is not 0");
      }
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t recNo = static_cast<int32_t>(DecodeFixed32(entry(i) + (mdx ? 0 : 4)));
        result_.entries.push_back({recNo, key(i)});
        if (recNo <= 0) Problem(where + ": entry " + std::to_string(i) + " has no record");
      }
      // An empty leaf leaves the string empty, and the parent then skips its separator check.
      if (n > 0) *greatest = key(n - 1);
      if (n == 0 && depth > 0) Problem(where + ": an empty leaf below the root");
      return;
    }
    // An inner page with n keys has n + 1 children, so one entry must remain for the last child.
    if (n + 1 > static_cast<uint32_t>(keysPerPage)) {
      Problem(where + ": an inner page with " + std::to_string(n) + " keys");
      return;
    }
    for (uint32_t i = 0; i <= n; ++i) {
      std::string below;
      Visit(child(i), depth + 1, &below);
      if (i < n && !below.empty() && key(i) != below) {
        Problem(where + ": separator " + std::to_string(i) + " is not the greatest key below it");
      }
      if (i == n) *greatest = below;
    }
  }

  TIndexFile& index_;
  TIndexCheckResult result_;
  std::set<int32_t> seen_;
  int leafDepth_ = -1;
};

}  // namespace

TIndexCheckResult CheckSelectedTag(TIndexFile& index) { return Checker(index).Run(); }

}  // namespace dbf
