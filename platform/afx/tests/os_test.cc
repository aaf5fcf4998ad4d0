// The operating-system module as every system has it: paths, the environment, whole files,
// atomic replacement, temporary folders. What only one system has is in os_test_posix.cc
// (os_test_win.cc).
#include "qirra/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

using qirra::os::FileRead;
using zandrik::testing::TempDir;

// A path written with '/' in the system's own spelling.
std::string Native(std::string path) {
  // Only '/' is swapped, in the function's own copy, so the test tables below can be written once
  // for every system.
  for (char& c : path)
    if (c == '/') c = qirra::os::Separator();
  return path;
}

// An absolute name drops the folder, and an empty name gives an empty path rather than the folder:
// "a" with "" is "", not "a/". A folder that already ends in a separator gets no second one, so
// "a/" with "b" is "a/b".
TEST(OsPathTest, JoinsFoldersAndNames) {
  struct Case {
    std::string folder, name, joined;
  } cases[] = {
      {"a", "b", "a/b"},       {"a/", "b", "a/b"},    {"", "b", "b"},   {"a", "", ""},
      {"/a", "b/c", "/a/b/c"}, {"a", "/abs", "/abs"}, {"/", "b", "/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qirra::os::Join(Native(c.folder), Native(c.name)), Native(c.joined))
        << c.folder << " + " << c.name;
  }
}

// The root keeps its separator, so "/a" lies in "/", while "a/b" gives a bare "a". A name without
// a separator gives an empty text, and for "a/" just the trailing separator goes.
TEST(OsPathTest, FindsTheFolderOfAPath) {
  struct Case {
    std::string path, folder;
  } cases[] = {{"/a/b/c", "/a/b"}, {"/a", "/"}, {"a/b", "a"}, {"bare", ""}, {"a/", "a"}};
  for (const Case& c : cases)
    EXPECT_EQ(qirra::os::FolderOf(Native(c.path)), Native(c.folder)) << c.path;
}

TEST(OsPathTest, EndsAFolderInOneSeparator) {
  EXPECT_EQ(qirra::os::WithTrailingSeparator(Native("a/b")), Native("a/b/"));
  EXPECT_EQ(qirra::os::WithTrailingSeparator(Native("a/b/")), Native("a/b/"));
  EXPECT_EQ(qirra::os::WithTrailingSeparator(""), Native("/"));
  EXPECT_TRUE(qirra::os::IsSeparator(qirra::os::Separator()));
  EXPECT_FALSE(qirra::os::IsSeparator('a'));
  EXPECT_FALSE(qirra::os::IsAbsolute("relative"));
  EXPECT_FALSE(qirra::os::IsAbsolute(""));
}

TEST(OsEnvironmentTest, SetsReadsAndRemovesAVariable) {
  constexpr char kName[] = "QIRRA_OS_TEST_VARIABLE";
  ASSERT_TRUE(qirra::os::SetEnv(kName, "value one"));
  EXPECT_EQ(qirra::os::GetEnv(kName), "value one");
  ASSERT_TRUE(qirra::os::SetEnv(kName, ""));
  EXPECT_EQ(qirra::os::GetEnv(kName), "");  // set, but empty: not the same as unset
  // A null value removes the variable, after which GetEnv gives nullopt instead of an empty text.
  // A null name is refused.
  ASSERT_TRUE(qirra::os::SetEnv(kName, nullptr));
  EXPECT_EQ(qirra::os::GetEnv(kName), std::nullopt);
  EXPECT_FALSE(qirra::os::SetEnv(nullptr, "x"));
}

TEST(OsSecretTest, WipesAndEmptiesAString) {
  std::string secret = "hunter2";
  // Taken before the wipe so that the bytes can be looked at afterwards. Seven characters fit the
  // buffer inside the string object, so no heap block is freed under the pointer.
  char* bytes = secret.data();
  qirra::os::Wipe(secret);
  EXPECT_TRUE(secret.empty());
  // The short-string buffer is the same storage: its old bytes are zero.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], '\0');
  qirra::os::Wipe(nullptr, 10);  // does nothing
}

TEST(OsReadFileTest, ReadsARegularFileWholeAndNothingElse) {
  TempDir dir;
  std::string big(200000, 'x');
  big[123456] = '\0';  // a NUL is a byte like any other
  std::string file = dir.Write("big", big);
  // Filled beforehand to show that ReadFile replaces the old content instead of appending to it.
  std::string bytes = "left over";
  FileRead read = qirra::os::ReadFile(file, bytes);
  ASSERT_TRUE(read.ok()) << read.problem;
  EXPECT_EQ(bytes, big);
  EXPECT_FALSE(read.changedWhileRead);
  // The identity that comes with the bytes equals one taken from the path, so a caller can later
  // compare the two to learn whether the file has changed.
  EXPECT_EQ(read.identity, qirra::os::RegularFileIdentity(file));
  EXPECT_EQ(read.identity.size, big.size());

  struct Case {
    std::string path;
    FileRead::Status status;
    std::string problemStart;
  } refused[] = {
      {dir.File("missing"), FileRead::Status::kCannotOpen, "it cannot be opened ("},
      {dir.path(), FileRead::Status::kNotRegular, "it is not a regular file"},
  };
  for (const Case& c : refused) {
    bytes = "left over";
    read = qirra::os::ReadFile(c.path, bytes);
    EXPECT_EQ(read.status, c.status) << c.path;
    // rfind from position 0 is a starts-with test; what follows the opening parenthesis is left
    // open.
    EXPECT_EQ(read.problem.rfind(c.problemStart, 0), 0u) << read.problem;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(qirra::os::RegularFileIdentity(c.path), std::nullopt);
  }
}

TEST(OsKindTest, TellsAFolderFromAFileAndFromNothing) {
  TempDir dir;
  // 报表 in code page 936: a folder whose name is no ASCII.
  const std::string folder = dir.File("\xB1\xA8\xB1\xED");
  // Writing x.txt also makes the folder, which dir.File alone does not.
  const std::string file = dir.Write("\xB1\xA8\xB1\xED/x.txt", "x");
  // A path that goes on below a regular file names nothing, and so does the empty path.
  const struct {
    std::string path;
    qirra::os::PathKind kind;
  } kCases[] = {
      {dir.path(), qirra::os::PathKind::kFolder},
      {folder, qirra::os::PathKind::kFolder},
      {file, qirra::os::PathKind::kOther},
      {dir.File("missing"), qirra::os::PathKind::kNothing},
      {qirra::os::Join(file, "below"), qirra::os::PathKind::kNothing},
      {"", qirra::os::PathKind::kNothing},
  };
  for (const auto& c : kCases) EXPECT_EQ(qirra::os::KindAt(c.path), c.kind) << c.path;
}

// The limit cuts the content without making the read a failure. With ten bytes in the file, a
// limit of 9 gives "012345678", 10 and 11 give all of it, and 0 gives an empty text: 0 does not
// mean unlimited.
TEST(OsReadFileTest, StopsAtTheLimit) {
  TempDir dir;
  std::string file = dir.Write("f", "0123456789");
  for (std::size_t limit : {0u, 1u, 9u, 10u, 11u, 100000u}) {
    std::string bytes;
    ASSERT_TRUE(qirra::os::ReadFile(file, bytes, {.maxBytes = limit}).ok());
    EXPECT_EQ(bytes, std::string("0123456789").substr(0, limit)) << limit;
  }
}

TEST(OsReadFileTest, AnEmptyFileIsReadAsNothing) {
  TempDir dir;
  std::string bytes = "left over";
  EXPECT_TRUE(qirra::os::ReadFile(dir.Write("empty", ""), bytes).ok());
  EXPECT_EQ(bytes, "");
}

TEST(OsIdentityTest, ChangesWithTheFileBehindThePath) {
  TempDir dir;
  std::string file = dir.Write("f", "one");
  std::optional<qirra::os::FileIdentity> first = qirra::os::RegularFileIdentity(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(qirra::os::RegularFileIdentity(file), first);
  // Another file of the same size renamed over the path.
  std::string other = dir.Write("g", "two");
  // Both contents are three bytes long, so the size alone cannot tell the files apart; the
  // identity has to differ in something else.
  std::filesystem::rename(other, file);
  EXPECT_NE(qirra::os::RegularFileIdentity(file), first);
}

TEST(OsReplaceFileTest, ReplacesWholeOrLeavesAllAsItWas) {
  TempDir dir;
  std::string file = dir.Write("settings.ini", "old");
  std::string error;
  ASSERT_TRUE(qirra::os::ReplaceFile(file, "new content", error)) << error;
  EXPECT_EQ(zandrik::testing::ReadFile(file), "new content");
  ASSERT_TRUE(qirra::os::ReplaceFile(dir.File("fresh"), "made", error)) << error;
  EXPECT_EQ(zandrik::testing::ReadFile(dir.File("fresh")), "made");

  // A folder that does not exist: refused, said why, nothing left behind.
  EXPECT_FALSE(qirra::os::ReplaceFile(dir.File("none/settings.ini"), "x", error));
  EXPECT_NE(error.find(qirra::os::Join(dir.path(), "none")), std::string::npos) << error;
  // Counts what is left in the folder, so that a temporary file from any of the three calls would
  // show.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // settings.ini and fresh, no temporary file
}

// A host that reads its settings now and then must not make an administrator's save fail:
// every replace succeeds while another thread keeps reading the file, and the next read sees
// what was written. (Windows refuses to rename over a file at the moment that anyone has it
// open, whatever sharing the reader allows.)
TEST(OsReplaceFileTest, AReaderOfTheFileDoesNotMakeAReplaceFail) {
  TempDir dir;
  std::string file = dir.Write("settings.ini", "version 0");
  std::atomic<bool> replacing{true};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    std::string bytes;
    while (replacing.load()) {
      if (!qirra::os::ReadFile(file, bytes).ok() || !bytes.starts_with("version ")) ++torn;
      ++reads;
      // A host reads its settings between pieces of other work, not in a tight loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  while (reads.load() == 0) std::this_thread::yield();
  std::string bytes;
  for (int i = 1; i <= 100; ++i) {
    std::string error;
    std::string content = "version " + std::to_string(i);
    EXPECT_TRUE(qirra::os::ReplaceFile(file, content, error)) << i << ": " << error;
    ASSERT_TRUE(qirra::os::ReadFile(file, bytes).ok());
    EXPECT_EQ(bytes, content);
  }
  replacing = false;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

// What a folder holds, names sorted, a comma after each.
std::string Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives the entries in no fixed order.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += name + ",";
  return list;
}

TEST(OsCreateNewFileTest, TheFileAppearsWholeOrNotAtAllAndNeverReplacesOne) {
  const struct {
    const char* name;
    bool fillSucceeds;
    bool madeMeanwhile;  // another file takes the name while the content is written
    bool created;
    const char* content;  // at the path afterwards
  } kCases[] = {
      {"filled", true, false, true, "copy"},
      {"filling failed", false, false, false, nullptr},
      {"name taken meanwhile", true, true, false, "theirs"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.File("saved.db");
    std::string error;
    bool created = qirra::os::CreateNewFile(
        path,
        [&](const std::string& beside, std::string& why) {
          EXPECT_EQ(qirra::os::FolderOf(beside), dir.path());
          // The unnamed stream is destroyed at the end of this statement, so the content is
          // written out before the function returns.
          std::ofstream(beside, std::ios::binary) << "copy";
          // The name is free when CreateNewFile is called and taken by the time the content is
          // ready, so a check at the start would not be enough: the final step must itself refuse
          // an existing file.
          if (c.madeMeanwhile) dir.Write("saved.db", "theirs");
          if (!c.fillSucceeds) why = "the copy failed";
          return c.fillSucceeds;
        },
        error);
    EXPECT_EQ(created, c.created);
    // A null content stands for no file at all. The content was already written beside the path by
    // then, so an empty folder shows that it was removed again, and the error is the text that the
    // function put in `why`.
    if (c.content == nullptr) {
      EXPECT_EQ(Entries(dir.path()), "");
      EXPECT_EQ(error, "the copy failed");
    } else {
      EXPECT_EQ(Entries(dir.path()), "saved.db,");  // nothing left beside it
      EXPECT_EQ(zandrik::testing::ReadFile(path), c.content);
    }
    EXPECT_EQ(error.empty(), created);
  }
}

TEST(OsTempFolderTest, MakesANewEmptyFolderEachTime) {
  std::string a = qirra::os::MakeTempFolder("qirra-os-test-");
  std::string b = qirra::os::MakeTempFolder("qirra-os-test-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::is_directory(a));
  EXPECT_TRUE(std::filesystem::is_empty(a));
  EXPECT_NE(a.find("qirra-os-test-"), std::string::npos);
  EXPECT_TRUE(qirra::os::IsAbsolute(a));
  // remove deletes a folder only while it is empty.
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
