// A fault-injection layer under the streams of the data files and the journal: one fault at
// the Nth write, length change or sync that the streams of this process make.
//
//   kFail      the Nth call fails (an I/O error), the calls after it work
//   kNoSpace   the Nth call and every later write, length change and sync fail (disk full)
//   kKill      the process stops at the Nth call: it and every later call reach nothing (the
//              system keeps what was written before, as after kill -9)
//   kTornKill  as kKill, but a write at the Nth call writes its first half
//   kPowerCut  as kKill, and each file then holds only what was synced before the cut
//              (RestoreDurable), with the write at the Nth call half on the disk
//
// "Reach nothing" is made by throwing TKilled from every call from then on, so that the code
// unwinds as the test goes on; the test then plays the next process.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/stream.h"

namespace dbf::fault {

enum class FaultKind { kFail, kNoSpace, kKill, kTornKill, kPowerCut };

struct TKilled : std::runtime_error {
  TKilled() : std::runtime_error("the process was killed here") {}
};

const char* FaultName(FaultKind kind);

// Installs the layer (TPagedFile::SetStreamFilter) with the fault at call `at` (1-based).
void ArmFault(FaultKind kind, int at);
// Removes the layer. After a kPowerCut call RestoreDurable first, with every stream closed.
void DisarmFault();
// Calls (writes, length changes, syncs) seen since ArmFault; whether the fault happened.
int FaultCallsSeen();
bool FaultHappened();
// kPowerCut: every file the streams saw is put back to its content as of its last sync (or
// as it was when first opened), the torn write's first half included.
void RestoreDurable();

}  // namespace dbf::fault
