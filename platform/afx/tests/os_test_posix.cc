// The operating-system module on POSIX: the owner-only verdict from the file's mode, a pipe
// refused without waiting for a writer, the temporary folder below $TMPDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "qirra/os.h"
#include "temp_dir.h"

namespace {

using qirra::os::FileAccess;
using qirra::os::FileRead;
using zandrik::testing::ScopedEnv;
using zandrik::testing::TempDir;

// Owner-only means that no group or other bit is set: 0640 & 077 is 040 and 0601 & 077 is 1, so
// even a lone execute bit for others is refused. 0400 passes, since the owner need not be able to
// write.
TEST(OsPosixReadFileTest, ASecretMustBeOwnerOnly) {
  TempDir dir;
  std::string file = dir.Write("secret", "pw\n");
  struct Case {
    mode_t mode;
    FileRead::Status status;
    std::string problem;
  } cases[] = {
      {0600, FileRead::Status::kRead, ""},
      {0400, FileRead::Status::kRead, ""},
      {0640, FileRead::Status::kNotOwnerOnly,
       "others than its owner may use it (mode 0640): make it owner-only with chmod 600"},
      {0604, FileRead::Status::kNotOwnerOnly,
       "others than its owner may use it (mode 0604): make it owner-only with chmod 600"},
      {0601, FileRead::Status::kNotOwnerOnly,
       "others than its owner may use it (mode 0601): make it owner-only with chmod 600"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    std::string bytes;
    FileRead read = qirra::os::ReadFile(file, bytes, {.access = FileAccess::kOwnerOnly});
    EXPECT_EQ(read.status, c.status) << std::oct << c.mode;
    EXPECT_EQ(read.problem, c.problem);
    // A refusal hands over none of the content.
    EXPECT_EQ(bytes, read.ok() ? "pw\n" : "");
    // Anyone's file is read whatever its mode.
    EXPECT_TRUE(qirra::os::ReadFile(file, bytes).ok());
  }
}

TEST(OsPosixReadFileTest, APipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  std::string fifo = dir.File("pipe");
  // Nothing ever opens the pipe for writing, so an ordinary blocking open for reading would hang
  // here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  EXPECT_EQ(qirra::os::ReadFile(fifo, bytes).status, FileRead::Status::kNotRegular);
  EXPECT_EQ(qirra::os::RegularFileIdentity(fifo), std::nullopt);
}

TEST(OsPosixTempFolderTest, LiesBelowTmpdir) {
  TempDir base;
  // Set before the call below, which makes its folder directly under this one.
  ScopedEnv tmpdir("TMPDIR", base.path().c_str());
  std::string made = qirra::os::MakeTempFolder("x-");
  EXPECT_EQ(qirra::os::FolderOf(made), base.path());
  // The folder must be open to its owner alone, mode 0700. The mask with perms::all drops the
  // set-id and sticky bits, which say nothing about that.
  EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(OsPosixPathTest, TheSeparatorIsTheSlash) {
  EXPECT_EQ(qirra::os::Separator(), '/');
  // On POSIX a backslash is an ordinary character of a name, which also makes "C:\x" a relative
  // path.
  EXPECT_FALSE(qirra::os::IsSeparator('\\'));
  EXPECT_TRUE(qirra::os::IsAbsolute("/x"));
  EXPECT_FALSE(qirra::os::IsAbsolute("C:\\x"));
}

}  // namespace
