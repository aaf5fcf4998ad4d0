// The operating-system module on Windows: the owner-only verdict from the file's security
// descriptor, '\' and '/' both separators, drives and shares as absolute paths, Chinese
// names whatever the ANSI code page.
#include <windows.h>
// <windows.h> names ReplaceFileW so; the module's own ReplaceFile is meant here.
#undef ReplaceFile
// After windows.h.
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "qirra/os.h"
#include "temp_dir.h"

namespace {

using qirra::os::FileAccess;
using qirra::os::FileRead;
using zandrik::testing::TempDir;

// The SID of the account that runs the test, as SDDL text.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::wstring result;
  if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
    if (ConvertSidToStringSidW(user->User.Sid, &text)) {
      result = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return result;
}

// Creates `file` holding `bytes` with the access list of `sddl` (a "D:" text), as a tool that
// writes a secret does.
bool CreateWithAccessList(const std::string& file, const std::wstring& sddl,
                          const std::string& bytes) {
  std::wstring wide(file.begin(), file.end());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl.c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
    return false;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(attributes.lpSecurityDescriptor);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

TEST(OsWinReadFileTest, ASecretMustBeOwnerOnly) {
  std::wstring me = CurrentUserSid();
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
    std::string file = dir.File("secret" + std::to_string(n++));
    ASSERT_TRUE(CreateWithAccessList(file, c.sddl, "pw\n"));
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
      {"C:\\a\\b", true, "C:\\a"}, {"c:/a/b", true, "c:/a"},
      {"C:\\a", true, "C:\\"},     {"\\\\server\\share\\f", true, "\\\\server\\share"},
      {"\\a", true, "\\"},         {"C:a", false, ""},
      {"a\\b/c", false, "a\\b"},   {"bare", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qirra::os::IsAbsolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(qirra::os::FolderOf(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(qirra::os::Join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(qirra::os::Join("C:/a/", "b"), "C:/a/b");
  EXPECT_EQ(qirra::os::Join("C:\\a", "D:\\b"), "D:\\b");
}

// A folder named in Chinese: code page 936 bytes to the system, whatever the ANSI code page.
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

}  // namespace
