// The C interface (zandrik_c.h) through the shared library libzandrik_c / ZandrikC.dll, on the
// real platform: registering a folder, both checks, the checker, a refusal told from a broken
// setup (one case per cause), texts, and many threads at once (run under ThreadSanitizer too).
#include "zandrik_c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "integration_test.h"

namespace zandrik::testing {
namespace {

constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
// A catalogue of one plug-in REPORT (ID 12) with the menu entries 7 and 8.
constexpr char kCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root><FunClass name=\"report\" demo=\"\xE6\x8A\xA5\xE8\xA1\xA8\">"
    "<Plugin name=\"Report\" demo=\"d\" ID=\"12\"><Menu name=\"open\" ID=\"7\"/>"
    "<Menu name=\"print\" ID=\"8\"/></Plugin></FunClass></root>\n";

std::string Reason() { return zandrik_last_failure_reason(); }

class CInterfaceTest : public IntegrationTest {
 protected:
  // REPORT 7 (function number 1200007) is granted to user 7; REPORT 8 is registered, not granted.
  void Grant() {
    std::string root = world().AddGroup(kRoot, "", 1);
    ASSERT_FALSE(root.empty());
    for (const char* menu : {"7", "8"})
      ASSERT_TRUE(
          world().AddRow({"12", "REPORT", "desc", menu, "name", std::string("120000") + menu}));
    std::string held = world().AddGroup("held", "1200007", 4, root);
    ASSERT_TRUE(world().Grant(7, held));
  }
  std::string AppFolder(const char* catalogue = kCatalogue) {
    world().dir().Write("app/XMLS/FUN_LIST.XML", catalogue);
    return world().dir().File("app");
  }
};

TEST_P(CInterfaceTest, RegistersAFolderThenTellsAllowedFromRefused) {
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), ZANDRIK_REFUSED);
  EXPECT_NE(Reason().find("is not registered"), std::string::npos) << Reason();

  ASSERT_EQ(zandrik_register(AppFolder().c_str()), 1) << Reason();
  EXPECT_EQ(zandrik_last_failure(), 0);
  // Registered now; the user has no group yet.
  EXPECT_EQ(zandrik_check(7, "report", "7"), ZANDRIK_REFUSED);
  EXPECT_NE(Reason().find("is in no function group"), std::string::npos) << Reason();
  // A rerun rewrites in place.
  EXPECT_EQ(zandrik_register((AppFolder() + "/").c_str()), 1) << Reason();
}

TEST_P(CInterfaceTest, BothChecksAndTheirCodePage936Forms) {
  Grant();
  EXPECT_EQ(zandrik_check(7, "report", "7"), ZANDRIK_ALLOWED);
  EXPECT_EQ(zandrik_last_failure(), 0);
  EXPECT_EQ(Reason(), "");
  EXPECT_EQ(zandrik_check(7, "REPORT", "8"), ZANDRIK_REFUSED);
  EXPECT_NE(Reason().find("no group of user 7 grants"), std::string::npos) << Reason();
  EXPECT_EQ(zandrik_checkA(7, "Report", "7"), ZANDRIK_ALLOWED);

  zandrik_checker* checker = zandrik_checker_create();
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(zandrik_checker_check(checker, "REPORT", 7), ZANDRIK_E_NOT_BOUND);
  EXPECT_EQ(zandrik_checker_bind(checker, 7), 1) << Reason();
  EXPECT_EQ(zandrik_checker_check(checker, "report", 7), ZANDRIK_ALLOWED);
  EXPECT_EQ(zandrik_checker_checkA(checker, "REPORT", 8), ZANDRIK_REFUSED);
  EXPECT_EQ(zandrik_checker_check(checker, "REPORT", 9), ZANDRIK_REFUSED);
  EXPECT_NE(Reason().find("is not registered"), std::string::npos) << Reason();
  // A user without groups: bound, every check refuses.
  EXPECT_EQ(zandrik_checker_bind(checker, 8), 0);
  EXPECT_EQ(zandrik_checker_check(checker, "REPORT", 7), ZANDRIK_REFUSED);
  zandrik_checker_free(checker);
  zandrik_checker_free(nullptr);
}

TEST_P(CInterfaceTest, TextsThatAreNoCodePage936AreFailuresWithTheirReason) {
  Grant();
  // U+1F600 has no code page 936 form; 0xFF is no UTF-8.
  for (const char* text : {"REPORT\xF0\x9F\x98\x80", "\xFF"}) {
    EXPECT_EQ(zandrik_check(7, text, "7"), ZANDRIK_E_TEXT) << text;
    EXPECT_NE(Reason().find("plug-in name"), std::string::npos) << Reason();
    EXPECT_EQ(zandrik_check(7, "REPORT", text), ZANDRIK_E_TEXT);
  }
  // A Chinese name converts; it is not registered, so it is a refusal.
  EXPECT_EQ(zandrik_check(7, "\xE6\x8A\xA5\xE8\xA1\xA8", "7"), ZANDRIK_REFUSED);
  EXPECT_EQ(zandrik_check(7, nullptr, "7"), ZANDRIK_E_ARGUMENT);
  EXPECT_EQ(zandrik_register(nullptr), ZANDRIK_E_ARGUMENT);
  EXPECT_EQ(zandrik_checker_bind(nullptr, 7), ZANDRIK_E_ARGUMENT);
  EXPECT_EQ(zandrik_checker_check(nullptr, "REPORT", 7), ZANDRIK_E_ARGUMENT);
}

// One broken setup: what the test does to the world, the code both checks and the binding
// answer, and a piece of the reason.
struct BrokenSetup {
  const char* name;
  void (*breakIt)(PermissionWorld&);
  std::int32_t code;
  const char* reason;
};

const BrokenSetup kBrokenSetups[] = {
    {"NoSettings", [](PermissionWorld& w) { w.RemoveSettings(); }, ZANDRIK_E_NO_SETUP,
     "settings not found: no qirraconfig.ini in "},
    {"NoName", [](PermissionWorld& w) { w.NameDataSource(""); }, ZANDRIK_E_NO_SETUP,
     "names no data source"},
    {"UnknownSource", [](PermissionWorld& w) { w.NameDataSource("nowhere"); },
     ZANDRIK_E_UNKNOWN_SOURCE, "data source [nowhere] is not in datasources.ini (kind 0)"},
    {"NoTable",
     [](PermissionWorld& w) {
       w.AddDataSource("dironly", Schema::kDirectoryOnly);
       w.NameDataSource("dironly");
     },
     ZANDRIK_E_NO_TABLE, "the table FUN_PERMISSIONS is missing in data source [dironly]"},
};

class CBrokenSetupTest : public ::testing::TestWithParam<std::tuple<Backend, BrokenSetup>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) == Backend::kPostgresql &&
        !qirra::db::testing::PgServerFromEnvironment())
      GTEST_SKIP() << qirra::db::testing::kNoPgServer;
    world_ = std::make_unique<PermissionWorld>(std::get<0>(GetParam()));
  }
  void TearDown() override {
    world_.reset();
    EXPECT_EQ(_AdoLiveAreaCount(), 0) << "a table handle was left open";
    EXPECT_EQ(_wkLiveHandleCount(), 0) << "a directory handle was left alive";
  }
  std::unique_ptr<PermissionWorld> world_;
};

TEST_P(CBrokenSetupTest, EveryCallSaysItCouldNotTellAndWhy) {
  const BrokenSetup& broken = std::get<1>(GetParam());
  broken.breakIt(*world_);
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), broken.code) << Reason();
  EXPECT_EQ(zandrik_last_failure(), broken.code);
  EXPECT_NE(Reason().find(broken.reason), std::string::npos) << Reason();

  zandrik_checker* checker = zandrik_checker_create();
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(zandrik_checker_bind(checker, 7), broken.code) << Reason();
  EXPECT_NE(Reason().find(broken.reason), std::string::npos) << Reason();
  EXPECT_EQ(zandrik_checker_check(checker, "REPORT", 7), broken.code);
  EXPECT_NE(Reason().find(broken.reason), std::string::npos) << Reason();
  zandrik_checker_free(checker);
}

INSTANTIATE_TEST_SUITE_P(Setups, CBrokenSetupTest,
                         ::testing::Combine(::testing::ValuesIn(::qirra::db::testing::kAllBackends),
                                            ::testing::ValuesIn(kBrokenSetups)),
                         [](const auto& info) {
                           return BackendName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_P(CInterfaceTest, PermissionsOffAllowsAndRegistersNothing) {
  world().SetKind(PermissionWorld::kDataSource, 3);
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), ZANDRIK_ALLOWED);
  EXPECT_NE(Reason().find("kind 3"), std::string::npos) << Reason();
  EXPECT_EQ(zandrik_register(AppFolder().c_str()), 0);
  EXPECT_NE(Reason().find("registration writes nothing"), std::string::npos) << Reason();
}

TEST_P(CInterfaceTest, AnUnreadableCatalogueIsAFailureWithItsLineAndColumn) {
  EXPECT_EQ(zandrik_register(AppFolder("<root>\n<FunClass name=\"a\">\n</root>\n").c_str()),
            ZANDRIK_E_CATALOGUE);
  EXPECT_NE(Reason().find("line 3"), std::string::npos) << Reason();
  EXPECT_EQ(zandrik_register(world().dir().File("nowhere").c_str()), ZANDRIK_E_CATALOGUE);
  EXPECT_NE(Reason().find("FUN_LIST.XML"), std::string::npos) << Reason();
}

// Threads each with their own checker, and one-shot checks, all at once.
TEST_P(CInterfaceTest, ManyThreadsEachWithTheirOwnChecker) {
  Grant();
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      zandrik_checker* checker = zandrik_checker_create();
      if (zandrik_checker_bind(checker, 7) != 1) ++wrong;
      for (int round = 0; round < kRounds; ++round) {
        if (zandrik_checker_check(checker, "REPORT", 7) != 1 ||
            zandrik_checker_check(checker, "REPORT", 8) != 0 ||
            zandrik_check(7, "report", "7") != 1 || zandrik_check(7, "REPORT", "8") != 0 ||
            zandrik_check(7, "REPORT\xF0\x9F\x98\x80", "8") != ZANDRIK_E_TEXT)
          ++wrong;
        // Each thread's last failure is its own.
        if (zandrik_check(7, "REPORT", "7") != 1 || zandrik_last_failure() != 0) ++wrong;
      }
      zandrik_checker_free(checker);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Without ZANDRIK_LOG (this program never sets it) a failure is told to the caller only.
TEST_P(CInterfaceTest, NothingIsWrittenWithoutZandrikLog) {
  world().RemoveSettings();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), ZANDRIK_E_NO_SETUP);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(CInterfaceTest);

}  // namespace
}  // namespace zandrik::testing
