// Change stamps: a stamp vouches for an untouched file and stops vouching at any change of
// the file or of a name along its path, at once, from any thread, and never after a fork.
#include "qirra/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

using zandrik::testing::TempDir;

// The common local file systems, on which a temporary directory must be watchable.
bool OnCommonLocalFileSystem(const std::string& path) {
  // The word struct is needed: the function statfs hides the type of the same name.
  struct statfs info {};
  // A failed call counts as an uncommon file system, so the fixture skips its tests rather than
  // failing them.
  if (statfs(path.c_str(), &info) != 0) return false;
  auto type = static_cast<unsigned long>(info.f_type);
  return type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC || type == XFS_SUPER_MAGIC ||
         type == BTRFS_SUPER_MAGIC;
}

// Rewrites the file in place, so an existing one keeps its inode. The stream closes on return, so
// the change is complete before the caller asks about a stamp.
void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The directory of a test, with a file "d/f.ini" in it.
class FileWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("d"));
    file_ = dir_.File("d/f.ini");
    Write(file_, "[s]\nk=aaaa\n");
    qirra::FileStamp probe = qirra::WatchFile(file_);
    if (qirra::UntouchedSinceStamp(probe)) return;
    ASSERT_FALSE(OnCommonLocalFileSystem(dir_.path())) << "a local directory must be watchable";
    GTEST_SKIP() << "the temporary directory lies on a file system that is not watched";
  }

  TempDir dir_;
  std::string file_;
};

TEST_F(FileWatchTest, AnUntouchedFileIsVouchedForAgainAndAgain) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  // Reading the file is no change.
  std::ifstream in(file_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
}

// One way to disturb the watched file. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores; apply gets the test's directory and the path of d/f.ini in
// it.
struct Change {
  const char* name;
  std::function<void(const TempDir& dir, const std::string& file)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the object's bytes.
void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

// Where a case writes new text in place of the old, it is as long as the old: "[s]\nk=aaaa\n" and
// "[s]\nk=bbbb\n" are both 11 bytes, so comparing sizes could not reveal the change.
const Change kChanges[] = {
    {"WrittenInPlaceSameSize",
     [](const TempDir&, const std::string& f) { Write(f, "[s]\nk=bbbb\n"); }},
    {"Appended",
     [](const TempDir&, const std::string& f) {
       std::ofstream out(f, std::ios::app);
       out << "x=1\n";
     }},
    {"ReplacedByRename",
     [](const TempDir& dir, const std::string& f) {
       // The old file is never written to; the rename makes its name lead to another inode.
       Write(dir.File("d/new"), "[s]\nk=bbbb\n");
       std::rename(dir.File("d/new").c_str(), f.c_str());
     }},
    {"Removed", [](const TempDir&, const std::string& f) { std::remove(f.c_str()); }},
    {"RenamedAway",
     [](const TempDir& dir, const std::string& f) {
       // The file lives on with its bytes unchanged; only the watched name stops leading to it.
       std::rename(f.c_str(), dir.File("d/old").c_str());
     }},
    {"ModeChanged", [](const TempDir&, const std::string& f) { chmod(f.c_str(), 0600); }},
    {"MtimeSet",
     [](const TempDir&, const std::string& f) {
       // Sets the access and modification times to one second after the epoch; the bytes and the
       // size stay.
       timespec times[2] = {{1, 0}, {1, 0}};
       utimensat(AT_FDCWD, f.c_str(), times, 0);
     }},
    {"DirectoryRenamedAndAnotherPutInItsPlace",
     [](const TempDir& dir, const std::string& f) {
       // Nothing happens to the old file itself, which now lies in d-old. Only a directory above
       // it changes its name, yet the same path then leads to a different file.
       std::rename(dir.File("d").c_str(), dir.File("d-old").c_str());
       std::filesystem::create_directories(dir.File("d"));
       Write(f, "[s]\nk=bbbb\n");
     }},
    {"DirectoryRemovedWithEverythingInIt",
     [](const TempDir& dir, const std::string&) { std::filesystem::remove_all(dir.File("d")); }},
};

// WithParamInterface adds only the parameter, because FileWatchTest already brings testing::Test;
// the fixture's probe thus runs before each change too.
class FileChange : public FileWatchTest, public testing::WithParamInterface<Change> {};

TEST_P(FileChange, StopsTheStampFromVouching) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  GetParam().apply(dir_, file_);
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp))
      << "a stamp that stopped vouching never vouches again";
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& info) {
                           // Gives names such as
                           // Changes/FileChange.StopsTheStampFromVouching/Appended in place of
                           // bare indexes.
                           return std::string(info.param.name);
                         });

TEST_F(FileWatchTest, ANewStampAfterAChangeVouchesAgain) {
  qirra::FileStamp before = qirra::WatchFile(file_);
  Write(file_, "[s]\nk=bbbb\n");
  qirra::FileStamp after = qirra::WatchFile(file_);
  EXPECT_FALSE(qirra::UntouchedSinceStamp(before));
  EXPECT_TRUE(qirra::UntouchedSinceStamp(after));
}

TEST_F(FileWatchTest, ChangesToOtherNamesInTheDirectoryDoNotCount) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  Write(dir_.File("d/other.ini"), "x");
  std::rename(dir_.File("d/other.ini").c_str(), dir_.File("d/third.ini").c_str());
  std::remove(dir_.File("d/third.ini").c_str());
  EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
}

TEST_F(FileWatchTest, AMissingFileIsVouchedForUntilItAppears) {
  std::string missing = dir_.File("d/later.ini");
  qirra::FileStamp stamp = qirra::WatchFile(missing);
  EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
  Write(missing, "[s]\n");
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
}

TEST_F(FileWatchTest, AMissingDirectoryIsWatchedByItsName) {
  std::string deep = dir_.File("later/f.ini");
  qirra::FileStamp stamp = qirra::WatchFile(deep);
  EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
  std::filesystem::create_directories(dir_.File("later"));
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
}

TEST_F(FileWatchTest, ALinkAlongThePathIsFollowedAndItsChangeSeen) {
  std::filesystem::create_directories(dir_.File("e"));
  Write(dir_.File("e/f.ini"), "[s]\nk=eeee\n");
  std::filesystem::create_directory_symlink(dir_.File("d"), dir_.File("current"));
  std::string viaLink = dir_.File("current/f.ini");

  qirra::FileStamp written = qirra::WatchFile(viaLink);
  ASSERT_TRUE(qirra::UntouchedSinceStamp(written));
  Write(file_, "[s]\nk=bbbb\n");  // the file the link leads to
  EXPECT_FALSE(qirra::UntouchedSinceStamp(written));

  qirra::FileStamp swapped = qirra::WatchFile(viaLink);
  ASSERT_TRUE(qirra::UntouchedSinceStamp(swapped));
  // Pointing the link elsewhere, as a deployment that switches releases does.
  std::filesystem::create_directory_symlink(dir_.File("e"), dir_.File("next"));
  std::rename(dir_.File("next").c_str(), dir_.File("current").c_str());
  EXPECT_FALSE(qirra::UntouchedSinceStamp(swapped));
}

TEST_F(FileWatchTest, ALinkToTheFileIsFollowed) {
  std::string link = dir_.File("link.ini");
  std::filesystem::create_symlink(file_, link);
  qirra::FileStamp stamp = qirra::WatchFile(link);
  ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  Write(file_, "[s]\nk=bbbb\n");
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
}

TEST(FileWatch, StampsThatCannotVouch) {
  EXPECT_FALSE(qirra::UntouchedSinceStamp(qirra::FileStamp()));
  EXPECT_FALSE(qirra::UntouchedSinceStamp(qirra::WatchFile("relative/f.ini")));
  EXPECT_FALSE(qirra::UntouchedSinceStamp(qirra::WatchFile("")));
  // /proc is no file system whose changes are announced.
  EXPECT_FALSE(qirra::UntouchedSinceStamp(qirra::WatchFile("/proc/self/status")));
}

TEST_F(FileWatchTest, AChangeIsSeenByEveryThreadThatLooksAfterIt) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  std::atomic<bool> changed{false};
  std::atomic<int> staleAfterChange{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        bool wasChanged = changed.load();
        if (qirra::UntouchedSinceStamp(stamp) && wasChanged) ++staleAfterChange;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Write(file_, "[s]\nk=bbbb\n");
  changed.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(staleAfterChange.load(), 0);
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
}

// Threads alive at once take their stamps from different watchers: each stamp sees the
// change, asked on its own thread or on another, in a scope or not.
TEST(FileWatchScopeTest, EachOutermostScopeHasANumberOfItsOwn) {
  EXPECT_EQ(qirra::FileWatchScope::Current(), 0u);
  std::uint64_t first = 0;
  {
    qirra::FileWatchScope outer;
    first = qirra::FileWatchScope::Current();
    EXPECT_NE(first, 0u);
    qirra::FileWatchScope inner;  // the outermost one counts
    EXPECT_EQ(qirra::FileWatchScope::Current(), first);
  }
  EXPECT_EQ(qirra::FileWatchScope::Current(), 0u);
  qirra::FileWatchScope next;
  // The number of an ended scope is not given to the next one, so the two can be told apart.
  EXPECT_NE(qirra::FileWatchScope::Current(), first);
  EXPECT_NE(qirra::FileWatchScope::Current(), 0u);
}

TEST_F(FileWatchTest, StampsOfManyThreadsEachSeeAChange) {
  constexpr int kThreads = 16;
  std::vector<qirra::FileStamp> stamps(kThreads);
  std::vector<std::thread> takers;
  std::latch allTaken(kThreads);  // no taker ends, handing its watcher back, before all took
  for (int t = 0; t < kThreads; ++t) {
    takers.emplace_back([&stamps, &allTaken, t, this] {
      stamps[t] = qirra::WatchFile(file_);
      allTaken.arrive_and_wait();
    });
  }
  for (std::thread& taker : takers) taker.join();
  {
    qirra::FileWatchScope scope;
    for (const qirra::FileStamp& stamp : stamps) ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  }
  Write(file_, "[s]\nk=bbbb\n");
  std::vector<std::thread> askers;
  std::atomic<int> vouched{0};
  for (int t = 0; t < kThreads; ++t) {
    askers.emplace_back([&, t] {
      qirra::FileWatchScope scope;
      if (qirra::UntouchedSinceStamp(stamps[t])) ++vouched;
      if (qirra::UntouchedSinceStamp(stamps[(t + 1) % kThreads])) ++vouched;
    });
  }
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(vouched.load(), 0);
  for (const qirra::FileStamp& stamp : stamps) EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
}

// A stamp that another thread took moves to this thread's watcher while it vouches and then
// vouches as the original did; one whose file changed stays without vouching, also when the
// change came after this thread's scope had first looked.
TEST_F(FileWatchTest, AStampOfAnotherThreadMovesToThisThreadWithoutLosingAChange) {
  auto takenElsewhere = [this] {
    qirra::FileStamp stamp;
    std::thread([&] { stamp = qirra::WatchFile(file_); }).join();
    return stamp;
  };
  qirra::FileStamp moved = takenElsewhere();
  // With four processors or more there are several watchers, and a new thread holds its own.
  if (std::thread::hardware_concurrency() >= 4) {
    EXPECT_FALSE(qirra::OfThisThread(moved));
  }
  qirra::KeepOnThisThread(moved);
  EXPECT_TRUE(qirra::OfThisThread(moved));
  EXPECT_TRUE(qirra::UntouchedSinceStamp(moved));

  qirra::FileStamp changed = takenElsewhere();
  {
    qirra::FileWatchScope scope;
    ASSERT_TRUE(qirra::UntouchedSinceStamp(changed));
    ASSERT_TRUE(qirra::UntouchedSinceStamp(moved));
    Write(file_, "[s]\nk=bbbb\n");
    qirra::KeepOnThisThread(changed);
  }
  EXPECT_FALSE(qirra::UntouchedSinceStamp(changed));
  EXPECT_FALSE(qirra::UntouchedSinceStamp(moved));
  EXPECT_TRUE(qirra::OfThisThread(qirra::FileStamp()));
}

TEST_F(FileWatchTest, AScopeAnswersFromTheNoticesAsTheyStoodWhenItFirstLooked) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  {
    qirra::FileWatchScope scope;
    ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
    Write(file_, "[s]\nk=bbbb\n");
    EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp)) << "the scope looked before the change";
    EXPECT_FALSE(qirra::UntouchedSinceStampIgnoringScope(stamp)) << "asking now sees it";
    EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp))
        << "and what was applied counts in the scope too";
  }
  qirra::FileStamp fresh = qirra::WatchFile(file_);
  {
    qirra::FileWatchScope outer;
    {
      qirra::FileWatchScope inner;  // nested scopes share the outermost one's look
      ASSERT_TRUE(qirra::UntouchedSinceStamp(fresh));
    }
    Write(file_, "[s]\nk=cccc\n");
    EXPECT_TRUE(qirra::UntouchedSinceStamp(fresh));
  }
  // The next scope, and every call outside a scope, looks again.
  EXPECT_FALSE(qirra::UntouchedSinceStamp(fresh));
  qirra::FileStamp last = qirra::WatchFile(file_);
  {
    qirra::FileWatchScope scope;
    EXPECT_TRUE(qirra::UntouchedSinceStamp(last));
  }
  Write(file_, "[s]\nk=dddd\n");
  {
    qirra::FileWatchScope scope;
    EXPECT_FALSE(qirra::UntouchedSinceStamp(last));
  }
}

// A thread that has its watcher looks as the scope opens, before its first question: a change
// made before the call began is seen however late the call asks, one made after it opened
// counts from the next scope on.
TEST_F(FileWatchTest, AScopeLooksAsItOpensOnAThreadThatHasItsWatcher) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  Write(file_, "[s]\nk=bbbb\n");
  {
    qirra::FileWatchScope scope;
    EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp)) << "changed before the scope opened";
  }
  qirra::FileStamp fresh = qirra::WatchFile(file_);
  {
    qirra::FileWatchScope scope;
    Write(file_, "[s]\nk=cccc\n");
    EXPECT_TRUE(qirra::UntouchedSinceStamp(fresh)) << "the scope looked as it opened";
    EXPECT_FALSE(qirra::UntouchedSinceStampIgnoringScope(fresh));
  }
  qirra::FileStamp last = qirra::WatchFile(file_);
  {
    qirra::FileWatchScope scope;
    Write(file_, "[s]\nk=dddd\n");
  }
  {
    qirra::FileWatchScope scope;
    EXPECT_FALSE(qirra::UntouchedSinceStamp(last)) << "the next scope sees it";
  }
}

TEST_F(FileWatchTest, AScopeOfOneThreadLeavesOtherThreadsToLookForThemselves) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  qirra::FileWatchScope scope;
  ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  Write(file_, "[s]\nk=bbbb\n");
  bool otherThread = true;
  std::thread([&] { otherThread = qirra::UntouchedSinceStamp(stamp); }).join();
  EXPECT_FALSE(otherThread);
}

TEST_F(FileWatchTest, AForkedChildNeverVouchesForItsParentsStamps) {
  qirra::FileStamp stamp = qirra::WatchFile(file_);
  ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child starts its own watch; the parent's notices stay the parent's.
    bool vouched = qirra::UntouchedSinceStamp(stamp);
    qirra::FileStamp own = qirra::WatchFile(file_);
    _exit(!vouched && qirra::UntouchedSinceStamp(own) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
  Write(file_, "[s]\nk=bbbb\n");
  EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp)) << "the parent still hears of changes";
}

}  // namespace
