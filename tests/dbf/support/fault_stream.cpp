// The fault-injection layer of fault_stream.h.
#include "fault_stream.h"

#include <fstream>
#include <map>

#include "dbf/pager/paged_file.h"

namespace dbf::fault {
namespace {

// The one state that all wrapped streams share, so calls on different files are counted in a
// single sequence. ArmFault replaces it whole, while DisarmFault leaves it in place, so the
// counters and the power cut's contents can still be used after the layer is gone.
struct Plan {
  FaultKind kind = FaultKind::kFail;
  int at = 0;
  int seen = 0;
  bool happened = false;
  bool dead = false;  // kKill, kTornKill, kPowerCut: nothing reaches the files any more
  bool noSpace = false;
  // kPowerCut: per path, the content on the disk, and a torn write to put over it.
  std::map<std::string, std::string> durable;
  struct Torn {
    std::string path;
    int64_t position = 0;
    std::string bytes;
  };
  std::vector<Torn> torn;
};

Plan plan;

std::string Contents(platform::Stream& s) {
  std::string bytes(static_cast<size_t>(s.Length()), '\0');
  // Trimmed to the bytes really read, in case the read returns fewer than Length promised.
  if (!bytes.empty()) bytes.resize(s.ReadAt(0, bytes.data(), bytes.size()).bytes);
  return bytes;
}

class FaultStream : public platform::Stream {
 public:
  FaultStream(std::unique_ptr<platform::Stream> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {
    // Only the first opening of a path takes this snapshot. A later one could pick up writes that
    // were never synced, and after the cut nothing more counts as being on the disk.
    if (plan.kind == FaultKind::kPowerCut && plan.durable.count(path_) == 0 && !plan.dead) {
      plan.durable[path_] = Contents(*inner_);
    }
  }
  platform::ReadResult ReadAt(int64_t position, void* buffer, size_t count) override {
    return inner_->ReadAt(position, buffer, count);
  }
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override {
    // Taken before Fault() because Throw() is what sets dead: false here marks the planned call,
    // which may leave half a write, and true marks a later call, which must leave nothing.
    const bool stoppedBefore = plan.dead;
    if (Fault()) {
      if (stoppedBefore) Throw();
      // The half rounds down: a 5-byte write leaves 2 bytes, a 1-byte write none.
      if (plan.kind == FaultKind::kTornKill) inner_->WriteAt(position, buffer, count / 2);
      if (plan.kind == FaultKind::kPowerCut) {
        // Kept aside instead of written through, because RestoreDurable rewrites the files from
        // their snapshots and would wipe it out.
        plan.torn.push_back(
            {path_, position, std::string(static_cast<const char*>(buffer), count / 2)});
      }
      Throw();
    }
    return inner_->WriteAt(position, buffer, count);
  }
  int64_t Length() override { return inner_->Length(); }
  void SetLength(int64_t length) override {
    if (Fault()) Throw();
    inner_->SetLength(length);
  }
  bool Writable() const override { return inner_->Writable(); }
  void Sync() override {
    if (Fault()) Throw();
    inner_->Sync();
    // Unsynced writes do reach the inner stream and can be read back; they are lost only when
    // RestoreDurable puts back the content saved here, after a sync that succeeded.
    if (plan.kind == FaultKind::kPowerCut) plan.durable[path_] = Contents(*inner_);
  }
  platform::LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return inner_->Lock(offset, length, exclusive, wait);
  }
  void Unlock(uint64_t offset, uint64_t length) override { inner_->Unlock(offset, length); }

 private:
  // True when this call fails: the planned one, or any call after a stop or a full disk.
  bool Fault() {
    // Tested before Writable(), so after a stop or a full disk calls on read-only streams fail
    // too.
    if (plan.dead || plan.noSpace) return true;
    if (!inner_->Writable()) return false;
    // With at = 3, two calls pass and the third fails; under kFail the fourth passes again, as
    // seen is then 4. With at = 0 nothing matches, so the run only counts its calls. After a stop
    // or a full disk seen no longer grows.
    if (++plan.seen != plan.at) return false;
    plan.happened = true;
    return true;
  }
  [[noreturn]] void Throw() {
    switch (plan.kind) {
      case FaultKind::kFail:
        throw platform::EStreamError("Write error: Input/output error");
      case FaultKind::kNoSpace:
        plan.noSpace = true;
        throw platform::EStreamError("Write error: No space left on device");
      default:
        // Shared by kKill, kTornKill and kPowerCut, which differ only in what WriteAt and Sync did
        // before.
        plan.dead = true;
        throw TKilled();
    }
  }
  std::unique_ptr<platform::Stream> inner_;
  std::string path_;
};

std::unique_ptr<platform::Stream> Wrap(std::unique_ptr<platform::Stream> inner,
                                       const std::string& path) {
  return std::make_unique<FaultStream>(std::move(inner), path);
}

}  // namespace

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kFail:
      return "fail";
    case FaultKind::kNoSpace:
      return "no space";
    case FaultKind::kKill:
      return "kill";
    case FaultKind::kTornKill:
      return "torn kill";
    case FaultKind::kPowerCut:
      return "power cut";
  }
  return "?";
}

void ArmFault(FaultKind kind, int at) {
  plan = Plan{};
  plan.kind = kind;
  plan.at = at;
  TPagedFile::SetStreamFilter(&Wrap);
}

void DisarmFault() { TPagedFile::SetStreamFilter(nullptr); }

int FaultCallsSeen() { return plan.seen; }
bool FaultHappened() { return plan.happened; }

void RestoreDurable() {
  for (const auto& [path, bytes] : plan.durable) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Must follow the loop above, which truncates the files. Opening with both in and out keeps the
  // restored bytes around the torn half.
  for (const Plan::Torn& t : plan.torn) {
    std::fstream out(t.path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(t.position);
    out << t.bytes;
  }
  // Emptied so that a second call does not overwrite what the test has written since.
  plan.durable.clear();
  plan.torn.clear();
}

}  // namespace dbf::fault
