// The operating-system module on Windows: the owner-only verdict from the file's security
// descriptor, '\' and '/' both separators, drives and shares as absolute paths, Chinese
// names whatever the ANSI code page.
#include <windows.h>
// <windows.h> names ReplaceFileW so; the module's own ReplaceFile is meant here.
#undef ReplaceFile
// After windows.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "file_state.h"
#include "qirra/os.h"
#include "qirra/wide_text.h"
#include "temp_dir.h"

namespace {

using qirra::os::FileAccess;
using qirra::os::FileRead;
using zandrik::testing::TempDir;

TEST(OsWinReadFileTest, ASecretMustBeOwnerOnly) {
  std::wstring me = zandrik::testing::CurrentUserSid();
  ASSERT_FALSE(me.empty());
  TempDir dir;
  struct Case {
    std::wstring sddl;
    FileRead::Status status;
    std::string problemStart;
  } cases[] = {
      {L"D:P(A;;FA;;;" + me + L")", FileRead::Status::kRead, ""},
      // SYSTEM and the Administrators may read every file anyway.
      {L"D:P(A;;FA;;;" + me + L")(A;;FA;;;SY)(A;;FA;;;BA)", FileRead::Status::kRead, ""},
      {L"D:P(A;;FA;;;" + me + L")(A;;FR;;;WD)", FileRead::Status::kNotOwnerOnly,
       "others than its owner may use it (S-1-1-0)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string file = dir.Write("secret" + std::to_string(n++), "pw\n");
    ASSERT_TRUE(zandrik::testing::SetAccessList(file, c.sddl));
    std::string bytes;
    FileRead read = qirra::os::ReadFile(file, bytes, {.access = FileAccess::kOwnerOnly});
    EXPECT_EQ(read.status, c.status) << std::string(c.sddl.begin(), c.sddl.end());
    EXPECT_EQ(read.problem.rfind(c.problemStart, 0), 0u) << read.problem;
    EXPECT_EQ(bytes, read.ok() ? "pw\n" : "");
    // Anyone's file is read whoever may use it.
    EXPECT_TRUE(qirra::os::ReadFile(file, bytes).ok());
  }
}

TEST(OsWinPathTest, BothSlashesSeparateAndDrivesAreAbsolute) {
  EXPECT_EQ(qirra::os::Separator(), '\\');
  EXPECT_TRUE(qirra::os::IsSeparator('/'));
  struct Case {
    std::string path;
    bool absolute;
    std::string folder;
  } cases[] = {
      {"C:\\a\\b", true, "C:\\a"},
      {"c:/a/b", true, "c:/a"},
      {"C:\\a", true, "C:\\"},
      {"\\\\server\\share\\f", true, "\\\\server\\share"},
      {"\\a", true, "\\"},
      {"C:a", false, ""},
      {"a\\b/c", false, "a\\b"},
      {"bare", false, ""},
      // 乗 (0x81 0x5C) ends a name: its second byte separates nothing.
      {"C:\\a\\\x81\x5C.ini", true, "C:\\a"},
      {"\x81\x5C", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qirra::os::IsAbsolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(qirra::os::FolderOf(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(qirra::os::Join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(qirra::os::Join("C:/a/", "b"), "C:/a/b");
  EXPECT_EQ(qirra::os::Join("C:\\a", "D:\\b"), "D:\\b");
  EXPECT_EQ(qirra::os::Join("C:\\\x81\x5C", "b"), "C:\\\x81\x5C\\b");
  EXPECT_EQ(qirra::os::WithTrailingSeparator("C:\\\x81\x5C"), "C:\\\x81\x5C\\");
}

// A folder named in Chinese: code page 936 bytes to the system, whatever the ANSI code page.
// Paths longer than MAX_PATH: written, read and looked at through the \\?\ form, also with
// '/', "." and ".." in them as a caller writes them.
TEST(OsWinPathTest, PathsLongerThanMaxPathWork) {
  TempDir dir;
  std::string folder = dir.path();
  std::wstring wide;
  for (int i = 0; i < 6; ++i) {
    folder += "\\" + std::string(50, static_cast<char>('a' + i));
    ASSERT_TRUE(qirra::ToWidePath(folder, wide));
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << "error " << GetLastError();
  }
  ASSERT_GT(folder.size(), 300u);
  EXPECT_EQ(wide.rfind(L"\\\\?\\", 0), 0u);
  std::string file = folder + "\\settings.ini";
  std::string error;
  ASSERT_TRUE(qirra::os::ReplaceFile(file, "[a]\nb = c\n", error)) << error;
  EXPECT_EQ(qirra::os::KindAt(folder), qirra::os::PathKind::kFolder);
  EXPECT_EQ(qirra::os::KindAt(file), qirra::os::PathKind::kOther);
  std::string roundabout = folder + "/./../" + std::string(50, 'f') + "/settings.ini";
  for (const std::string& path : {file, roundabout}) {
    std::string bytes;
    EXPECT_TRUE(qirra::os::ReadFile(path, bytes).ok()) << path;
    EXPECT_EQ(bytes, "[a]\nb = c\n");
    EXPECT_TRUE(qirra::os::RegularFileIdentity(path).has_value()) << path;
  }
  // A short path keeps its form.
  ASSERT_TRUE(qirra::ToWidePath(dir.path(), wide));
  EXPECT_NE(wide.rfind(L"\\\\?\\", 0), 0u);
  // Leave nothing behind that TempDir's removal could not reach.
  ASSERT_TRUE(qirra::ToWidePath(file, wide));
  EXPECT_TRUE(DeleteFileW(wide.c_str()));
  for (int i = 5; i >= 0; --i) {
    ASSERT_TRUE(qirra::ToWidePath(folder, wide));
    EXPECT_TRUE(RemoveDirectoryW(wide.c_str())) << "error " << GetLastError();
    folder.resize(folder.size() - 51);
  }
}

TEST(OsWinReadFileTest, AChineseFolderNameIsFound) {
  TempDir dir;
  std::string folder = qirra::os::Join(dir.path(), "\xB1\xA8\xB1\xED");  // 报表
  std::wstring wide;
  int n = MultiByteToWideChar(936, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0);
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(936, 0, folder.data(), static_cast<int>(folder.size()), wide.data(), n);
  ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
  std::string error;
  std::string file = qirra::os::Join(folder, "a.ini");
  ASSERT_TRUE(qirra::os::ReplaceFile(file, "[s]\n", error)) << error;
  std::string bytes;
  ASSERT_TRUE(qirra::os::ReadFile(file, bytes).ok());
  EXPECT_EQ(bytes, "[s]\n");
  EXPECT_TRUE(qirra::os::RegularFileIdentity(file));
  // The wide name the system holds is the one of the Chinese characters.
  EXPECT_NE(GetFileAttributesW((wide + L"\\a.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file that someone keeps open cannot be renamed over on Windows, whatever it shares: the
// replace gives up after its retries, says why, and leaves the file and its folder as they
// were.
TEST(OsWinReplaceFileTest, AFileHeldOpenThroughoutIsLeftAsItWas) {
  TempDir dir;
  std::string file = dir.Write("settings.ini", "old");
  std::wstring wide;
  ASSERT_TRUE(qirra::ToWide(file, wide));
  HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string error;
  EXPECT_FALSE(qirra::os::ReplaceFile(file, "new", error));
  CloseHandle(held);
  EXPECT_EQ(error.rfind("cannot write " + file + ": ", 0), 0u) << error;
  EXPECT_EQ(zandrik::testing::ReadFile(file), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
