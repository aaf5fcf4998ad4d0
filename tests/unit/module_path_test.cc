#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "api/zandrik_app.h"
#include "qirra/module.h"

namespace {

struct Case {
  std::string moduleFile;
  std::string directory;
};

class ModulePathTest : public ::testing::TestWithParam<Case> {};

TEST_P(ModulePathTest, KeepsUpToTheLastSeparator) {
  AfxModuleFileNameScope module(GetParam().moduleFile.c_str());
  EXPECT_EQ(std::string(theApp.GetModulePath().View()), GetParam().directory);
}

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

TEST(ModulePathDefaultTest, IsTheDirectoryOfTheRunningExecutable) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string file(exe, static_cast<std::size_t>(n));
  EXPECT_EQ(std::string(theApp.GetModulePath().View()), file.substr(0, file.rfind('/') + 1));
}

TEST(ApplicationObjectTest, IsTheFrameworksApplication) {
  EXPECT_EQ(AfxGetApp(), static_cast<CWinApp*>(&theApp));
}

}  // namespace
