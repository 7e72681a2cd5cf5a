// File streams: positioned access, lengths, the sharing convention and byte-range locks.
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "platform/memory_stream.h"

namespace platform {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

TEST(FileStream, PositionedReadWriteLengthAndTruncate) {
  TempDir dir;
  const std::string path = dir.File("a.bin");
  CreateEmptyFile(path);
  auto s = FileStream::Open(path, amExclusiveOpen);
  EXPECT_EQ(s->Length(), 0);
  EXPECT_EQ(s->WriteAt(4, "abcd", 4), 4u);
  EXPECT_EQ(s->Length(), 8);
  char buf[8] = {};
  ReadResult r = s->ReadAt(2, buf, 8);
  EXPECT_EQ(r.bytes, 6u);
  EXPECT_FALSE(r.lockViolation);
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0abcd", 6));
  EXPECT_EQ(s->ReadAt(100, buf, 4).bytes, 0u);
  s->SetLength(5);
  EXPECT_EQ(s->Length(), 5);
  s->SetLength(12);
  EXPECT_EQ(s->Length(), 12);
  s.reset();
  EXPECT_EQ(ReadAll(path).size(), 12u);
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
}

TEST(FileStream, ReadOnlyStreamKeepsTheFileUnchanged) {
  TempDir dir;
  const std::string path = dir.File("r.bin");
  WriteAll(path, {1, 2, 3});
  auto s = FileStream::Open(path, amReadOnly);
  EXPECT_FALSE(s->Writable());
  EXPECT_EQ(s->WriteAt(0, "xyz", 3), 0u);
  s->SetLength(0);
  s.reset();
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FileStream, MissingFileIsAnOpenError) {
  TempDir dir;
  try {
    FileStream::Open(dir.File("none.bin"), amSharedOpen);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_FALSE(e.SharingViolation());
  }
}

struct SharingCase {
  const char* name;
  AccessMode first;   // held by a second process
  AccessMode second;  // opened here
  bool allowed;
};

class Sharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(Sharing, RightsOfTheAccessModes) {
  const SharingCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, {0});
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(c.first), path});
  ASSERT_EQ(holder.ReadLine(), "ready");
  if (c.allowed) {
    EXPECT_NO_THROW(FileStream::Open(path, c.second));
  } else {
    try {
      FileStream::Open(path, c.second);
      FAIL() << "open should have been refused";
    } catch (const EFOpenError& e) {
      EXPECT_TRUE(e.SharingViolation());
    }
  }
  EXPECT_EQ(holder.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Sharing,
    ::testing::Values(SharingCase{"SharedThenShared", amSharedOpen, amSharedOpen, true},
                      SharingCase{"SharedThenExclusive", amSharedOpen, amExclusiveOpen, false},
                      SharingCase{"ExclusiveThenShared", amExclusiveOpen, amSharedOpen, false},
                      SharingCase{"ExclusiveThenExclusive", amExclusiveOpen, amExclusiveCreate,
                                  false},
                      SharingCase{"ExclusiveThenReadOnly", amExclusiveOpen, amReadOnly, true},
                      SharingCase{"ReadOnlyThenExclusive", amReadOnly, amExclusiveOpen, true},
                      SharingCase{"ReadOnlyThenShared", amReadOnly, amSharedOpen, true},
                      SharingCase{"SharedCreateThenReadOnly", amSharedCreate, amReadOnly, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStream, TwoOpensInOneProcessExcludeEachOther) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, {0});
  auto a = FileStream::Open(path, amExclusiveOpen);
  EXPECT_THROW(FileStream::Open(path, amSharedOpen), EFOpenError);
  a.reset();
  auto b = FileStream::Open(path, amSharedOpen);
  auto c = FileStream::Open(path, amSharedOpen);
  EXPECT_EQ(b->Lock(100, 1, true, false), LockResult::kGranted);
  EXPECT_EQ(c->Lock(100, 1, true, false), LockResult::kLockViolation);
  b->Unlock(100, 1);
  EXPECT_EQ(c->Lock(100, 1, true, false), LockResult::kGranted);
}

// A range this stream holds, asked for again: granted as it is; shared asked as exclusive is
// changed only when nobody else shares it, and is still held when that is refused. One release
// lets it go, however often it was asked for.
TEST(FileStream, AskingAgainForAHeldRangeKeepsOneLock) {
  TempDir dir;
  const std::string path = dir.File("t.mdx");
  WriteAll(path, {0});
  auto a = FileStream::Open(path, amSharedOpen);
  auto b = FileStream::Open(path, amSharedOpen);
  EXPECT_EQ(a->Lock(100, 1, false, false), LockResult::kGranted);
  EXPECT_EQ(a->Lock(100, 1, false, false), LockResult::kGranted);
  EXPECT_EQ(b->Lock(100, 1, false, false), LockResult::kGranted);
  EXPECT_EQ(a->Lock(100, 1, true, false), LockResult::kLockViolation);
  EXPECT_EQ(b->Lock(100, 1, true, false), LockResult::kLockViolation);  // a still shares it
  b->Unlock(100, 1);
  EXPECT_EQ(a->Lock(100, 1, true, false), LockResult::kGranted);
  EXPECT_EQ(a->Lock(100, 1, true, false), LockResult::kGranted);
  EXPECT_EQ(b->Lock(100, 1, false, false), LockResult::kLockViolation);
  a->Unlock(100, 1);
  EXPECT_EQ(b->Lock(100, 1, false, false), LockResult::kGranted);
}

TEST(FileStream, LockHeldByAnotherProcessIsALockViolation) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, {0});
  ChildProcess holder(HelperPath("hold_file"),
                      {std::to_string(amSharedOpen), path, "0xEFFFFFFD", "1"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  auto s = FileStream::Open(path, amSharedOpen);
  EXPECT_EQ(s->Lock(0xEFFFFFFDu, 1, true, false), LockResult::kLockViolation);
  EXPECT_EQ(s->Lock(0xEFFFFFFCu, 1, true, false), LockResult::kGranted);
  EXPECT_EQ(s->Lock(0xEFFFFFF0u, 0x20, false, false), LockResult::kLockViolation);
  EXPECT_EQ(holder.Finish(), 0);
  // The holder's locks went with its file.
  EXPECT_EQ(s->Lock(0xEFFFFFFDu, 1, true, true), LockResult::kGranted);
}

TEST(FileStream, SharedLocksAdmitEachOther) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, {0});
  ChildProcess holder(HelperPath("hold_file"),
                      {std::to_string(amSharedOpen), path, "10", "5", "shared"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  auto s = FileStream::Open(path, amSharedOpen);
  EXPECT_EQ(s->Lock(12, 1, false, false), LockResult::kGranted);
  EXPECT_EQ(s->Lock(14, 4, true, false), LockResult::kLockViolation);
}

TEST(FileStream, ExclusiveLockOnAReadOnlyStreamIsRefused) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, {0});
  auto s = FileStream::Open(path, amReadOnly);
  EXPECT_EQ(s->Lock(1, 1, true, true), LockResult::kRefused);
}

TEST(MemoryStream, GrowsReadsAndTruncates) {
  MemoryStream m;
  EXPECT_EQ(m.WriteAt(3, "xy", 2), 2u);
  EXPECT_EQ(m.Length(), 5);
  char buf[5];
  EXPECT_EQ(m.ReadAt(0, buf, 5).bytes, 5u);
  EXPECT_EQ(std::string(buf, 5), std::string("\0\0\0xy", 5));
  EXPECT_EQ(m.ReadAt(5, buf, 1).bytes, 0u);
  m.SetLength(1);
  EXPECT_EQ(m.Length(), 1);
  EXPECT_EQ(m.Lock(0, 1, true, false), LockResult::kGranted);
}

}  // namespace
}  // namespace platform
