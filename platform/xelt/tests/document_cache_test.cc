// Loading through the cache: an unchanged file is not parsed again, every change is seen at
// the next read, and readers racing a rewrite never see half a value.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "file_helpers.h"
#include "qirra/file_watch.h"
#include "qirra/ini.h"
#include "qirra/memo.h"
#include "qirra/xelt.h"
#include "temp_dir.h"

namespace {

using xelt_test::LongAgo;
using xelt_test::MtimeOf;
using xelt_test::ReplaceByRename;
using xelt_test::SetMtime;
using zandrik::testing::TempDir;

std::string ValueIn(const std::string& path) {
  auto doc = qirra::ini::Load(path);
  if (doc == nullptr) return "<no file>";
  const std::string* value = doc->Find("s", "k");
  return value != nullptr ? *value : "<no key>";
}

TEST(DocumentCache, OldUnchangedFileIsParsedOnce) {
  if (qirra::MemoOff(qirra::Memo::kSettings)) GTEST_SKIP() << "the memo of settings is off";
  TempDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=old\n");
  SetMtime(path, LongAgo());
  auto first = qirra::ini::Load(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qirra::ini::Load(path), first);
}

TEST(DocumentCache, RecentFileIsReadAgainAtEveryLoad) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=new\n");
  auto first = qirra::ini::Load(path);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(qirra::ini::Load(path), first);
}

TEST(DocumentCache, FileWithFutureMtimeIsNotTrusted) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=v\n");
  timespec future = LongAgo();
  future.tv_sec += 2 * 3600;
  SetMtime(path, future);
  auto first = qirra::ini::Load(path);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(qirra::ini::Load(path), first);
}

struct ChangeCase {
  const char* name;
  // Changes the file at `path` (first written as "[s]\nk=aaaa\n", possibly made old) so
  // that the key reads "bbbb".
  std::function<void(const TempDir& dir, const std::string& path)> change;
  bool startOld;
};

// Test names, not bytes, in failure messages.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"InPlaceSameSizeWithinTheSameSecond",
     [](const TempDir& dir, const std::string&) { dir.Write("a.ini", "[s]\nk=bbbb\n"); }, false},
    {"InPlaceSameSizeMtimeRestored",
     [](const TempDir& dir, const std::string& path) {
       timespec old = MtimeOf(path);
       dir.Write("a.ini", "[s]\nk=bbbb\n");
       old.tv_nsec += 1;  // one nanosecond apart
       SetMtime(path, old);
     },
     true},
    {"RenameSameSizeSameMtime",
     [](const TempDir& dir, const std::string& path) {
       timespec old = MtimeOf(path);
       ReplaceByRename(dir, "a.ini", "[s]\nk=bbbb\n", &old);
     },
     true},
    {"InPlaceOtherSizeSameMtime",
     [](const TempDir& dir, const std::string& path) {
       timespec old = MtimeOf(path);
       dir.Write("a.ini", "[s]\nk=bbbb\n\n");
       SetMtime(path, old);
     },
     true},
    {"RemovedAndWrittenAgain",
     [](const TempDir& dir, const std::string& path) {
       std::remove(path.c_str());
       EXPECT_EQ(ValueIn(path), "<no file>");
       dir.Write("a.ini", "[s]\nk=bbbb\n");
     },
     true},
};

class ChangedFile : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedFile, IsSeenAtTheNextRead) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=aaaa\n");
  if (GetParam().startOld) SetMtime(path, LongAgo());
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(ValueIn(path), "aaaa");  // from the cache when the file is old
  GetParam().change(dir, path);
  EXPECT_EQ(ValueIn(path), "bbbb");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedFile, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.name);
                         });

// A rewrite that keeps size and mtime to the nanosecond: no stat can tell, the change's notice
// does (where the directory is watched).
TEST(DocumentCache, ARewriteThatKeepsSizeAndMtimeIsSeenWhereTheFileIsWatched) {
  TempDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=aaaa\n");
  if (!qirra::UntouchedSinceStamp(qirra::WatchFile(path))) GTEST_SKIP() << "no change notices here";
  timespec old = LongAgo();
  SetMtime(path, old);
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(ValueIn(path), "aaaa");
  dir.Write("a.ini", "[s]\nk=bbbb\n");
  SetMtime(path, old);
  EXPECT_EQ(ValueIn(path), "bbbb");
}

// Changes above the file: the same bytes' length and mtime in another directory that takes
// the place of the file's own, directly or through a link that is switched.
TEST(DocumentCache, ADirectoryPutInPlaceOfTheFilesIsSeen) {
  TempDir dir;
  timespec old = LongAgo();
  SetMtime(dir.Write("sub/a.ini", "[s]\nk=aaaa\n"), old);
  std::string path = dir.File("sub/a.ini");
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(std::rename(dir.File("sub").c_str(), dir.File("sub-old").c_str()), 0);
  SetMtime(dir.Write("sub/a.ini", "[s]\nk=bbbb\n"), old);
  EXPECT_EQ(ValueIn(path), "bbbb");
}

#if !defined(_WIN32)  // symbolic links are a POSIX habit
TEST(DocumentCache, ALinkedDirectorySwitchedToAnotherIsSeen) {
  TempDir dir;
  timespec old = LongAgo();
  SetMtime(dir.Write("release1/a.ini", "[s]\nk=aaaa\n"), old);
  SetMtime(dir.Write("release2/a.ini", "[s]\nk=bbbb\n"), old);
  ASSERT_EQ(symlink(dir.File("release1").c_str(), dir.File("current").c_str()), 0);
  std::string path = dir.File("current/a.ini");
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(ValueIn(path), "aaaa");
  ASSERT_EQ(symlink(dir.File("release2").c_str(), dir.File("next").c_str()), 0);
  ASSERT_EQ(std::rename(dir.File("next").c_str(), dir.File("current").c_str()), 0);
  EXPECT_EQ(ValueIn(path), "bbbb");
}
#endif

TEST(DocumentCache, NanosecondMtimesAreKept) {
  // The nanosecond case above only means something where the file system keeps them.
  TempDir dir;
  std::string path = dir.Write("a.ini", "x");
  // The finest step of the system's file times: 1 ns on POSIX, 100 ns on Windows.
#if defined(_WIN32)
  constexpr long kStep = 100;
#else
  constexpr long kStep = 1;
#endif
  SetMtime(path, timespec{1000000000, kStep});
  EXPECT_EQ(MtimeOf(path).tv_nsec, kStep);
}

// Readers on many threads while a writer replaces the file by rename, half of the
// replacements with an old mtime so that the cache is used and refilled under contention.
// POSIX only: Windows refuses to rename over a file while a reader has it open, so a writer
// there waits for a moment when no reader holds it, and readers that never pause starve it.
#if !defined(_WIN32)
TEST(DocumentCache, ReadersNeverSeeHalfAValue) {
  constexpr int kReaders = 6;
  constexpr int kRewrites = 300;
  constexpr std::size_t kLength = 4096;
  TempDir dir;
  auto contentOf = [&](int i) {
    return "[s]\nk=" + std::string(kLength, static_cast<char>('a' + i % 26)) + "\n";
  };
  std::string path = ReplaceByRename(dir, "a.ini", contentOf(0));

  std::atomic<bool> done{false};
  std::atomic<int> badValues{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      // At least a few reads each, however fast the writer is.
      for (int n = 0; n < 50 || !done.load(); ++n) {
        CString value = _Xelt_GetProfileString("s", "k", "", path.c_str());
        std::string_view v = value.View();
        bool whole = v.size() == kLength && v.find_first_not_of(v.front()) == v.npos;
        if (!whole) ++badValues;
        ++reads;
      }
    });
  }
  timespec old = LongAgo();
  for (int i = 1; i <= kRewrites; ++i) {
    old.tv_nsec = i;
    ReplaceByRename(dir, "a.ini", contentOf(i), i % 2 == 0 ? &old : nullptr);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(badValues.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_EQ(std::string(_Xelt_GetProfileString("s", "k", "", path.c_str()).View()),
            std::string(kLength, static_cast<char>('a' + kRewrites % 26)));
}
#endif

}  // namespace
