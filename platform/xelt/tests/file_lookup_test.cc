// Where a settings file is found: $QIRRA_CONFIG_DIR, else the current directory; a name
// with a directory part as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "qirra/ini.h"
#include "qirra/os.h"
#include "qirra/xelt.h"
#include "temp_dir.h"

namespace {

using zandrik::testing::ScopedEnv;
using zandrik::testing::TempDir;

// Three files hold the same key with different values, so the value read tells which file was
// opened.
class FileLookup : public testing::Test {
 protected:
  FileLookup() {
    config_.Write("app.ini", "[s]\nk=config\n");
    work_.Write("app.ini", "[s]\nk=current\n");
    work_.Write("sub/app.ini", "[s]\nk=subdirectory\n");
  }

  // "missing" comes back when no file or no key is found, and no file of the fixture holds that
  // value.
  static std::string Read(const std::string& file) {
    return std::string(_Xelt_GetProfileString("s", "k", "missing", file.c_str()).View());
  }

  TempDir config_;
  TempDir work_;
  // Declared after work_ because it enters that directory on construction. Members are destroyed
  // in reverse order, so the old current directory is restored before work_ goes.
  xelt_test::ScopedCurrentDir inWork_{work_.path()};
};

// The current directory has an app.ini too, so "config" shows that the variable takes precedence.
TEST_F(FileLookup, BareNameIsFoundInConfigDirectory) {
  ScopedEnv env("QIRRA_CONFIG_DIR", config_.path().c_str());
  EXPECT_EQ(Read("app.ini"), "config");
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), config_.File("app.ini"));
}

// The separator already at the end of the setting must not be doubled: the path equals the one
// built without it.
TEST_F(FileLookup, ConfigDirectoryWithTrailingSlash) {
  std::string dir = config_.path() + qirra::os::Separator();
  ScopedEnv env("QIRRA_CONFIG_DIR", dir.c_str());
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), config_.File("app.ini"));
}

// A fallback to the current directory would read "current" here.
TEST_F(FileLookup, BareNameMissingFromConfigDirectoryIsNotLookedForElsewhere) {
  TempDir empty;
  ScopedEnv env("QIRRA_CONFIG_DIR", empty.path().c_str());
  EXPECT_EQ(Read("app.ini"), "missing");
}

TEST_F(FileLookup, BareNameIsFoundInCurrentDirectoryWithoutConfigDirectory) {
  // The cast gives both list elements one type, without which the loop's list could not be
  // deduced.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv env("QIRRA_CONFIG_DIR", value);
    EXPECT_EQ(Read("app.ini"), "current");
    // The expected path is made canonical because the system may report the current directory with
    // symbolic links resolved, while the temporary path may run through one.
    EXPECT_EQ(qirra::ini::ResolvePath("app.ini"),
              qirra::os::Join(std::filesystem::canonical(work_.path()).string(), "app.ini"));
  }
}

TEST_F(FileLookup, NameWithDirectoryIsUsedAsGiven) {
  ScopedEnv env("QIRRA_CONFIG_DIR", config_.path().c_str());
  EXPECT_EQ(Read("sub/app.ini"), "subdirectory");
  EXPECT_EQ(Read("./app.ini"), "current");
  EXPECT_EQ(Read(work_.File("sub/app.ini")), "subdirectory");
  // A relative name with a directory part comes back unchanged and is not made absolute.
  EXPECT_EQ(qirra::ini::ResolvePath("sub/app.ini"), "sub/app.ini");
}

// ResolvesTo answers what comparing with ResolvePath would, under every kind of setting.
TEST_F(FileLookup, ResolvesToAgreesWithResolvePath) {
  TempDir other;
  std::string trailing = config_.path() + qirra::os::Separator();
  for (const char* value :
       {config_.path().c_str(), trailing.c_str(), "", static_cast<const char*>(nullptr)}) {
    ScopedEnv env("QIRRA_CONFIG_DIR", value);
    for (std::string file : {"app.ini", "sub/app.ini", ""}) {
      std::string path = qirra::ini::ResolvePath(file);
      SCOPED_TRACE(file + " at " + path);
      EXPECT_TRUE(qirra::ini::ResolvesTo(file, path));
      // Near misses: one character too many at the end, another directory, another file name, and
      // a directory whose name merely begins like the right one.
      std::vector<std::string> others{path + "x", other.File(file), config_.File(file + "x"),
                                      qirra::os::Join(config_.path() + "x", file)};
      // An empty path has no shorter form, and size() - 1 would wrap around.
      if (!path.empty()) others.push_back(path.substr(0, path.size() - 1));
      // A bare name that resolves into a directory must not be accepted as its own path.
      if (path != file) others.push_back(file);
      for (const std::string& wrong : others) {
        if (wrong == path) continue;
        EXPECT_FALSE(qirra::ini::ResolvesTo(file, wrong)) << wrong;
      }
    }
  }
}

// The inner change of directory is undone at the end of the test, before the fixture's own, so
// each restores the directory it found.
TEST_F(FileLookup, ChangingDirectoryChangesTheFileRead) {
  EXPECT_EQ(Read("app.ini"), "current");
  xelt_test::ScopedCurrentDir inConfig(config_.path());
  EXPECT_EQ(Read("app.ini"), "config");
}

#if !defined(_WIN32)  // POSIX: the environment array and putenv's entries in place
// Every way of changing the environment is seen at the next lookup.
TEST_F(FileLookup, EveryChangeOfTheEnvironmentIsSeenAtTheNextLookup) {
  TempDir other;
  // Set before the variable under test, so that its removal further down can shift that variable's
  // entry.
  ScopedEnv before("ZANDRIK_TEST_EARLIER", "1");
  ScopedEnv env("QIRRA_CONFIG_DIR", config_.path().c_str());
  ASSERT_EQ(qirra::ini::ResolvePath("app.ini"), config_.File("app.ini"));
  // Asked a second time so that an answer remembered from the first call would be in use before
  // the changes begin.
  ASSERT_EQ(qirra::ini::ResolvePath("app.ini"), config_.File("app.ini"));

  setenv("QIRRA_CONFIG_DIR", other.path().c_str(), 1);
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), other.File("app.ini"));

  unsetenv("ZANDRIK_TEST_EARLIER");  // the entries after it move
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), other.File("app.ini"));

  for (int i = 0; i < 64; ++i)  // the environment grows, into a new array
    setenv(("ZANDRIK_TEST_MORE_" + std::to_string(i)).c_str(), "x", 1);
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), other.File("app.ini"));
  for (int i = 0; i < 64; ++i) unsetenv(("ZANDRIK_TEST_MORE_" + std::to_string(i)).c_str());

  // An entry of the caller's own, changed in place without a call.
  std::string first = "QIRRA_CONFIG_DIR=" + config_.path();
  std::string second = "QIRRA_CONFIG_DIR=" + other.path();
  // Sized for the longer entry plus its ending zero, so either fits without the vector moving.
  // putenv keeps the pointer itself, so this memory is part of the environment until the variable
  // is unset.
  std::vector<char> owned(std::max(first.size(), second.size()) + 1, '\0');
  std::memcpy(owned.data(), first.c_str(), first.size() + 1);
  putenv(owned.data());
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), config_.File("app.ini"));
  // The entry's address stays the same and only its bytes change, so comparing pointers would not
  // notice it.
  std::memcpy(owned.data(), second.c_str(), second.size() + 1);
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"), other.File("app.ini"));

  // Also takes the pointer into `owned` out of the environment before the vector is destroyed.
  unsetenv("QIRRA_CONFIG_DIR");
  EXPECT_EQ(qirra::ini::ResolvePath("app.ini"),
            std::filesystem::canonical(work_.path()).string() + "/app.ini");
  setenv("QIRRA_CONFIG_DIR", config_.path().c_str(), 1);  // for ScopedEnv to restore
}
#endif

// An empty name stays empty and does not become the directory's path. "sub" exists, but as a
// directory, so it gives no document.
TEST_F(FileLookup, EmptyNameOrDirectoryGivesDefault) {
  EXPECT_EQ(qirra::ini::ResolvePath(""), "");
  EXPECT_EQ(Read(""), "missing");
  EXPECT_EQ(Read("sub"), "missing");
  EXPECT_EQ(qirra::ini::Load(work_.File("sub")), nullptr);
}

}  // namespace
