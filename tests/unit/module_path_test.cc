/*
 * Checks that GetModulePath gives the directory part of the module's file name, with its closing
 * separator, or an empty text when there is no separator. The table tests put a file name of their
 * own in force through AfxModuleFileNameScope; the default test asks the operating system for the
 * running executable and compares. Windows and the other platforms have separate tables, because
 * their separators and their treatment of double-byte characters differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/zandrik_app.h"
#include "qirra/module.h"
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace {

struct Case {
  std::string moduleFile;
  std::string directory;
};

class ModulePathTest : public ::testing::TestWithParam<Case> {};

TEST_P(ModulePathTest, KeepsUpToTheLastSeparator) {
  // The scope is a named variable so that it lives until the test body ends; a temporary would be
  // destroyed before the path is asked for on the next line.
  AfxModuleFileNameScope module(GetParam().moduleFile.c_str());
  EXPECT_EQ(std::string(theApp.GetModulePath().View()), GetParam().directory);
}

#if defined(_WIN32)
// A plain byte search for the last '\' would stop inside the character 0x81 0x5C and return half a
// file name as part of the directory.
INSTANTIATE_TEST_SUITE_P(
    Names, ModulePathTest,
    ::testing::Values(Case{"C:\\host\\bin\\host.exe", "C:\\host\\bin\\"},
                      Case{"C:\\host.exe", "C:\\"}, Case{"host.exe", ""}, Case{"bin\\", "bin\\"},
                      Case{"\\\\server\\share\\host.exe", "\\\\server\\share\\"},
                      // 报表: a folder named in Chinese.
                      Case{"C:\\\xB1\xA8\xB1\xED\\host.exe", "C:\\\xB1\xA8\xB1\xED\\"},
                      // 乗.exe: the second byte of 乗 is the byte of '\', and no separator.
                      Case{"C:\\host\\\x81\x5C.exe", "C:\\host\\"},
                      // A name that the host set itself may use '/'.
                      Case{"C:/host/bin/host.exe", "C:/host/bin/"},
                      // No length limit: far beyond MAX_PATH.
                      Case{"C:\\" + std::string(400, 'd') + "\\host.exe",
                           "C:\\" + std::string(400, 'd') + "\\"}));

// The host executable's name as the system gives it, in code page 936.
std::string ExecutableFileName() {
  // Code page 936 takes at most two bytes for a wide character, so the byte buffer of three times
  // this size cannot be too small.
  wchar_t wide[4096];
  DWORD n = GetModuleFileNameW(nullptr, wide, 4096);
  char bytes[3 * 4096];
  int length =
      WideCharToMultiByte(936, 0, wide, static_cast<int>(n), bytes, sizeof bytes, nullptr, nullptr);
  // A failed conversion returns 0 and gives an empty text, which the calling test refuses with its
  // ASSERT_FALSE.
  return std::string(bytes, static_cast<std::size_t>(length > 0 ? length : 0));
}
#else
// Here '\' is an ordinary byte, so the Windows path has no directory. The byte 0x2F separates even
// after 0xB1, unlike 0x5C after a lead byte in the Windows table. That literal is split because
// \x2F would otherwise take the following b as a further hex digit.
INSTANTIATE_TEST_SUITE_P(Names, ModulePathTest,
                         ::testing::Values(Case{"/opt/host/bin/host", "/opt/host/bin/"},
                                           Case{"/host", "/"}, Case{"host", ""},
                                           Case{"bin/", "bin/"}, Case{"C:\\host\\host.exe", ""},
                                           Case{"/a/\xB1\x2F"
                                                "b",
                                                "/a/\xB1\x2F"},
                                           // No length limit: far beyond 260 bytes.
                                           Case{"/" + std::string(400, 'd') + "/host",
                                                "/" + std::string(400, 'd') + "/"}));

std::string ExecutableFileName() {
  char exe[PATH_MAX];
  // readlink writes no terminator, so the text's length comes from its result; -1 on failure
  // becomes an empty text.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return std::string(exe, static_cast<std::size_t>(n > 0 ? n : 0));
}
#endif

TEST(ModulePathDefaultTest, IsTheDirectoryOfTheRunningExecutable) {
  std::string file = ExecutableFileName();
  ASSERT_FALSE(file.empty());
  // If no separator is found, rfind gives npos, and npos + 1 is 0: the expected directory is then
  // empty, as in the tables.
  EXPECT_EQ(std::string(theApp.GetModulePath().View()),
            file.substr(0, file.rfind(AfxPathSeparator()) + 1));
}

TEST(ApplicationObjectTest, IsTheFrameworksApplication) {
  EXPECT_EQ(AfxGetApp(), static_cast<CWinApp*>(&theApp));
}

}  // namespace
