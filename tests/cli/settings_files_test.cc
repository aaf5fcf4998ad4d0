// setup and use change the settings files through the settings reader's own rules: whatever
// the file's encoding, byte-order mark, line ends and other lines, the library then reads what
// the tool said, and every other byte stays. A rewrite keeps the file's mode, owner and links;
// a data source that enforces nothing is named only on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli_fixture.h"
#include "qirra/codepage.h"
#include "settings_forms.h"

namespace zandrik::testing {
namespace {

using qirra::Encoding;

using Form = zandrik::testing::SettingsForm;
using zandrik::testing::Encoded;
constexpr const auto& kForms = zandrik::testing::kSettingsForms;

// 乚 is 81 5D in code page 936: its trail byte is the byte of ']'.
constexpr char kTrail[] = "乚";

// Two data sources, [one] and [two], with the same catalogue; only [two] grants user 7
// REPORT 7, so a check tells which one the library reads. [乚] is [two] by another name.
class SettingsFilesTest : public CliTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("two.db"), "--dsn", "two"}).status, 0);
    ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
    ASSERT_EQ(Zandrik({"grant", "7", "REPORT", "7"}).status, 0);
    RunResult one = Zandrik({"setup", "--sqlite", dir().File("one.db"), "--dsn", "one", "--use"});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
  }

  // What the library reads: "two" when a check is allowed, "one" when it is refused.
  std::string Read() const {
    RunResult check = Zandrik({"check", "7", "REPORT", "7"});
    return check.status == 0 ? "two" : check.status == 1 ? "one" : "fails: " + check.err;
  }

  std::string Registry(const std::string& onePath) const {
    return "; data sources\n[" + std::string(kTrail) +
           "]\ndriver = sqlite\npath = " + dir().File("two.db") + "\n\n[one]\n" + onePath +
           "; the last one\n[two]\n" + "driver = sqlite\npath = " + dir().File("two.db") + "\n";
  }
};

TEST_F(SettingsFilesTest, UseChangesOnlyTheNameInEveryEncodingAndTheLibraryReadsIt) {
  const std::string settings = "; hosts\n[数据源]\n名称 = one\n\n[host]\nlog = 1\n";
  dir().Write(
      "datasources.ini",
      Encoded(kForms[0], Registry("driver = sqlite\npath = " + dir().File("one.db") + "\n")));
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    dir().Write("qirraconfig.ini", Encoded(form, settings));
    ASSERT_EQ(Read(), "one");
    RunResult use = Zandrik({"use", kTrail});
    ASSERT_EQ(use.status, 0) << use.err;
    EXPECT_EQ(use.out, dir().File("qirraconfig.ini") + " names data source [乚] now\n");
    EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")),
              Encoded(form, "; hosts\n[数据源]\n名称 = 乚\n\n[host]\nlog = 1\n"));
    EXPECT_EQ(Read(), "two");
    ASSERT_EQ(Zandrik({"use", "one"}).status, 0);
    EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")), Encoded(form, settings));
    EXPECT_EQ(Read(), "one");
  }
}

TEST_F(SettingsFilesTest, SetupRewritesOnlyItsSectionInEveryEncodingAndTheLibraryReadsIt) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    dir().Write("datasources.ini",
                Encoded(form, Registry("driver = sqlite\npath = " + dir().File("gone.db") + "\n")));
    ASSERT_EQ(Zandrik({"use", "two"}).status, 0);
    RunResult setup =
        Zandrik({"setup", "--sqlite", dir().File("one.db"), "--dsn", "one", "--force"});
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_EQ(ReadFile(dir().File("datasources.ini")),
              Encoded(form, Registry("driver = sqlite\npath = one.db\n")));
    EXPECT_EQ(Read(), "two") << "rewriting [one] switches nobody";
    ASSERT_EQ(Zandrik({"use", "one"}).status, 0);
    EXPECT_EQ(Read(), "one");
    ASSERT_EQ(Zandrik({"use", kTrail}).status, 0);
    EXPECT_EQ(Read(), "two");
  }
}

TEST_F(SettingsFilesTest, ASourceThatEnforcesNothingIsNamedOnlyWithYesAndDoctorWarns) {
  dir().Write("datasources.ini", ReadFile(dir().File("datasources.ini")) +
                                     "[off]\ndriver = sqlite\npath = " + dir().File("one.db") +
                                     "\nkind = 3\n");
  const std::string before = State();
  RunResult refused = Zandrik({"use", "off"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(OneMessage(refused,
                         "data source [off] has kind = 3: under it permissions are "
                         "not enforced: every check answers allowed"));
  EXPECT_NE(refused.err.find("add --yes"), std::string::npos);
  EXPECT_EQ(State(), before);

  RunResult use = Zandrik({"use", "off", "--yes"});
  ASSERT_EQ(use.status, 0) << use.err;
  EXPECT_NE(use.out.find("every check answers allowed"), std::string::npos) << use.out;
  EXPECT_EQ(Read(), "two") << "allowed, as everything is";

  RunResult doctor = Zandrik({"doctor"});
  std::vector<std::string> lines = Lines(doctor.err);
  ASSERT_FALSE(lines.empty()) << doctor.out;
  EXPECT_EQ(lines.front(),
            "zandrik: warning: data source [off] has kind = 3: permissions are not enforced, "
            "every check answers allowed: 'zandrik use NAME' names a data source that enforces "
            "them");
  nlohmann::json found = nlohmann::json::parse(Zandrik({"doctor", "--json"}).out);
  ASSERT_EQ(found["warnings"].size(), 1u);
  EXPECT_EQ(found["warnings"][0]["message"], lines.front().substr(std::string("zandrik: ").size()));
  ASSERT_EQ(Zandrik({"use", "one"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(Zandrik({"doctor", "--json"}).out)["warnings"],
            nlohmann::json::array());
}

#ifndef _WIN32
TEST_F(SettingsFilesTest, ARewriteKeepsModeOwnerAndLinks) {
  const std::string settings = dir().File("qirraconfig.ini");
  ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(settings.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(Zandrik({"use", "two"}).status, 0);
  struct stat info;
  ASSERT_EQ(::stat(settings.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }

  // Hosts that share one file through a link keep sharing it.
  const std::string shared = dir().File("shared.ini");
  std::filesystem::rename(settings, shared);
  std::filesystem::create_symlink("shared.ini", settings);
  ASSERT_EQ(Zandrik({"use", "one"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(settings));
  EXPECT_EQ(Read(), "one");
  EXPECT_NE(ReadFile(shared).find("\xC3\xFB\xB3\xC6 = one"), std::string::npos);  // 名称

  // A link that leads nowhere is refused, with why.
  std::filesystem::remove(shared);
  const std::string before = State();
  RunResult dangling = Zandrik({"use", "two"});
  EXPECT_EQ(dangling.status, 3);
  EXPECT_TRUE(OneMessage(dangling, "is a symbolic link to shared.ini, which cannot be followed"));
  EXPECT_EQ(State(), before);
}
#endif

}  // namespace
}  // namespace zandrik::testing
