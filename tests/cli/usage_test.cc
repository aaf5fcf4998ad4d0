// Bad usage: each is one clear line on stderr, exit status 2, and nothing written.
#include <gtest/gtest.h>


#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Runs the tool with command lines that it must refuse, and checks what it says about its version,
// its help and a missing configuration folder. A UsageCase pairs the arguments with a part of the
// expected message, and the instantiated lists feed these pairs to the one UsageTest body. That
// body takes a picture of the directory before the bad command and compares it afterwards. The
// CliTest tests further down stand alone, and the last of them follows a Chinese plug-in name from
// registration to check.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // part of the one line on stderr
};

// GoogleTest finds this function through the argument's namespace and uses it to show the
// parameter of a failed case. The brackets keep empty arguments and stray spaces visible: the MENU
// " 7" prints as [ 7] and an empty one as [].
void PrintTo(const UsageCase& c, std::ostream* out) {
  for (const std::string& arg : c.args) *out << "[" << arg << "] ";
}

// The parameter is a command line, not a backend, so this builds on CliTest and not on
// BackendCliTest.
class UsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, IsRefusedWithOneLineAndWritesNothing) {
  SetUpSample();
  // A grant that works puts data in the directory first, so the comparison at the end covers more
  // than a fresh setup. It also shows that user 7 and key 1200007 are accepted in their correct
  // form.
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  // Taken after the setup and the grant, because both of them write; only the refused command lies
  // between this state and the one compared below.
  std::string before = DirectoryState(dir().path());
  RunResult result = Zandrik(GetParam().args);
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_TRUE(OneMessage(result, GetParam().message));
  // The parser's own words never reach the user.
  for (const char* raw : {"TEXT", "(1x)", "At Most", "not expected", "is required", "excludes"})
    EXPECT_EQ(result.err.find(raw), std::string::npos) << raw << ": " << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

// Expected for text that is not a whole number: "abc", "7x" with its trailing letter, and the
// empty argument.
const char kNotAnId[] = "is not a user id";
// Expected for 0 and for negative numbers. "-1" and "-7" must therefore be read as the USER value
// and not as unknown options.
const char kAboveZero[] = "only user ids above 0";
// Expected from 2147483648 on, which is 2 to the power of 31 and so one more than a signed 32-bit
// number can hold.
const char kBeyond[] = "is beyond the 32-bit user ids";

// The rule is tried through check, explain, grant, revoke and groups, so that no one of them reads
// the ID in its own way. The --stdin case shows that USER is judged even when PLUGIN and MENU are
// to come from the input.
INSTANTIATE_TEST_SUITE_P(
    BadUserIds, UsageTest,
    ::testing::Values(UsageCase{{"check", "abc", "REPORT", "7"}, kNotAnId},
                      UsageCase{{"check", "-1", "REPORT", "7"}, kAboveZero},
                      UsageCase{{"check", "0", "REPORT", "7"}, kAboveZero},
                      UsageCase{{"check", "99999999999", "REPORT", "7"}, kBeyond},
                      UsageCase{{"check", "2147483648", "REPORT", "7"}, kBeyond},
                      UsageCase{{"check", "7x", "REPORT", "7"}, kNotAnId},
                      UsageCase{{"check", "", "REPORT", "7"}, kNotAnId},
                      UsageCase{{"check", "abc", "--stdin"}, kNotAnId},
                      UsageCase{{"explain", "-1", "REPORT", "7"}, kAboveZero},
                      UsageCase{{"grant", "abc", "1200007"}, kNotAnId},
                      UsageCase{{"grant", "0", "1200007"}, kAboveZero},
                      UsageCase{{"revoke", "99999999999", "1200007"}, kBeyond},
                      UsageCase{{"revoke", "-7", "1200007"}, kAboveZero},
                      UsageCase{{"groups", "abc"}, kNotAnId}));

// The same rule for MENU in check (which looks the text up as it stands) and explain; check
// --stdin tells the same words for a line (stdin_check_test.cc).
const char kNotAMenuId[] = "is not a menu ID";
// Spaces around the digit are not trimmed away: " 7" and "7 " are no menu IDs. A leading zero, a
// minus sign and a number past 2147483647 each get words of their own, so the user learns which
// rule was broken.
INSTANTIATE_TEST_SUITE_P(
    BadMenuIds, UsageTest,
    ::testing::Values(UsageCase{{"check", "7", "REPORT", "x"}, kNotAMenuId},
                      UsageCase{{"check", "7", "REPORT", "07"}, "has a leading zero"},
                      UsageCase{{"check", "7", "REPORT", " 7"}, kNotAMenuId},
                      UsageCase{{"check", "7", "REPORT", "7 "}, kNotAMenuId},
                      UsageCase{{"check", "7", "REPORT", ""}, kNotAMenuId},
                      UsageCase{{"check", "7", "REPORT", "-7"}, "is negative"},
                      UsageCase{{"check", "7", "REPORT", "2147483648"}, "beyond the 32-bit"},
                      UsageCase{{"explain", "7", "REPORT", "07"}, "has a leading zero"},
                      UsageCase{{"explain", "7", "REPORT", "x"}, kNotAMenuId}));

// Each message needs to hold only the given part, so some cases pin a whole sentence and others
// just the hint at the right help page. Command names are case-sensitive, as "Check" shows.
// Surplus arguments are named: of 1 2 3 4 5, check takes three as USER, PLUGIN and MENU, and the
// message lists '4' '5'.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageTest,
    ::testing::Values(
        UsageCase{{"frobnicate"}, "unknown command 'frobnicate'"},
        UsageCase{{"Check", "7", "REPORT", "7"}, "unknown command 'Check'"},
        UsageCase{{"check", "7", "REPORT"}, "needs PLUGIN and MENU"},
        UsageCase{{"check", "7"}, "needs PLUGIN and MENU"},
        UsageCase{{"check", "7", "REPORT", "7", "8"},
                  "check takes no argument '8': usage: zandrik check [OPTIONS] USER [PLUGIN] "
                  "[MENU] (run 'zandrik check --help' for more)"},
        UsageCase{{"check", "1", "2", "3", "4", "5"}, "check takes no arguments '4' '5'"},
        UsageCase{{"check"}, "USER is missing: usage: zandrik check [OPTIONS] USER"},
        UsageCase{{"grant", "7", "a", "b", "c"},
                  "NODE is 1 to 2 words, and more were given: usage: zandrik grant [OPTIONS] "
                  "[USER] [NODE...]"},
        UsageCase{{"setup", "--sqlite", "a", "--postgresql", "b"},
                  "give --sqlite or --postgresql, not both"},
        UsageCase{{"setup", "--login", "x"}, "--login goes with --postgresql only"},
        UsageCase{{"register", "--app-dir"}, "--app-dir needs its value (DIR)"},
        UsageCase{{"help", "chek"}, "unknown command 'chek' (did you mean 'check'?)"},
        UsageCase{{"--config-dir", "x", "tree"}, "--config-dir is given more than once"},
        UsageCase{{"check", "7", "REPORT", "--stdin"}, "give only USER"},
        UsageCase{{"grant", "7"}, "zandrik grant --help"},
        UsageCase{{"tree", "--xml"}, "zandrik tree --help"}, UsageCase{{"setup"}, "--sqlite"},
        UsageCase{{"chek", "7", "REPORT", "7"}, "unknown command 'chek' (did you mean 'check'?)"},
        UsageCase{{"--bogus"}, "unknown option '--bogus': run 'zandrik --help'"},
        UsageCase{{"--bogus", "tree"}, "unknown option '--bogus'"},
        UsageCase{{"check", "--bogus"}, "unknown option '--bogus': run 'zandrik check"},
        UsageCase{{"groups", "7", "--jsn"}, "(did you mean '--json'?)"},
        UsageCase{{"--config-dir"}, "--config-dir needs its value (DIR): usage: zandrik"},
        UsageCase{{"grant", "7", "REPORT", "7", "8"}, "zandrik grant --help"},
        UsageCase{{"lint", "FILE", "--app-dir", "DIR"}, "not both"}));

// An emoji has no code page 936 form.
INSTANTIATE_TEST_SUITE_P(Encodings, UsageTest,
                         ::testing::Values(UsageCase{{"check", "7", "REPORT\xF0\x9F\x98\x80", "7"},
                                                     "code page 936 (GBK)"},
                                           UsageCase{{"grant", "7", "\xF0\x9F\x98\x80"}, "KEY"}));

#ifndef _WIN32
// \xFF and \xC0\xC0 are no UTF-8 at all. Only POSIX arguments are bytes that can be such: on
// Windows they are UTF-16 text.
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, UsageTest,
    ::testing::Values(UsageCase{{"check", "7", "\xFF", "7"}, "PLUGIN '?' is not UTF-8 text"},
                      UsageCase{{"explain", "7", "\xC0\xC0", "7"}, "is not UTF-8 text"}));
#endif

TEST_F(CliTest, VersionNamesTheToolTheLibraryAndTheDatabaseLibraries) {
  RunResult version = Zandrik({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  std::vector<std::string> lines = Lines(version.out);
  ASSERT_EQ(lines.size(), 4u) << version.out;
  EXPECT_EQ(lines[0], "zandrik 1.0.0.1");
  // ZANDRIK_LIBRARY_FILE has to be a string literal, since the compiler joins it with the literals
  // on both sides.
  EXPECT_EQ(lines[1], "library 1.0.0.1 (" ZANDRIK_LIBRARY_FILE ")");
  // Only the major version is fixed, so a newer SQLite 3 release does not break the test.
  EXPECT_TRUE(lines[2].starts_with("SQLite 3.")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("libpq ")) << lines[3];
}

TEST_F(CliTest, HelpIsThereForEveryCommand) {
  // The list is written by hand: a new command is covered only once its name is added here.
  for (const char* command : {"setup", "use", "init-db", "register", "lint", "check", "explain",
                              "grant", "revoke", "members", "users", "copy-user", "groups", "tree",
                              "doctor", "backup", "restore", "log", "help"}) {
    RunResult help = Zandrik({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    // The command's name is part of the searched text, so the general usage of the tool would not
    // pass for the help of one command.
    EXPECT_NE(help.out.find(std::string("Usage: zandrik ") + command), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << command;
    // No placeholder of the parser's: each value is named for what it is.
    EXPECT_EQ(help.out.find(" TEXT"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("(1x)"), std::string::npos) << help.out;
    // 'zandrik help COMMAND' is the same text, on stdout.
    RunResult asked = Zandrik({"help", command});
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out, help.out) << command;
  }
  RunResult top = Zandrik({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("Exit status: 0 done or allowed, 1 refused, 2 bad usage, 3 a setup"),
            std::string::npos);
  EXPECT_EQ(top.out.find(" TEXT"), std::string::npos) << top.out;
  // Without a command, help must print the same text as --help.
  RunResult help = Zandrik({"help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, top.out);
}

// As git does: a bare 'zandrik' prints the usage where a person sees it, and is bad usage for
// a script.
TEST_F(CliTest, ABareZandrikPrintsTheUsageOnStderr) {
  RunResult bare = Zandrik({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  // The text is that of --help, only on the other stream, so one source has to serve both.
  EXPECT_EQ(bare.err, Zandrik({"--help"}).out);
}

// A --config-dir that names no folder is told as such, with a fix that works when followed.
TEST_F(CliTest, AConfigDirThatDoesNotExistIsToldWithAFixThatWorks) {
  // Only the path is built here. The folder must stay absent until the setup below, or the doctor
  // and check runs would have nothing to report.
  const std::string missing = dir().File("nowhere");
  // ZandrikHere is used because the test passes its own --config-dir. The usage case with
  // "--config-dir x tree" shows that Zandrik already supplies one, and a second is refused.
  RunResult doctor = ZandrikHere({"--config-dir", missing, "doctor"});
  EXPECT_EQ(doctor.status, 3);
  std::vector<std::string> problems;
  for (const std::string& line : Lines(doctor.err)) problems.push_back(line);
  ASSERT_EQ(problems.size(), 1u) << doctor.err;
  EXPECT_NE(problems[0].find("the folder " + missing + " given with --config-dir does not exist"),
            std::string::npos)
      << problems[0];
  // The folder came from the option, so the message must not send the user to QIRRA_CONFIG_DIR.
  EXPECT_EQ(problems[0].find("QIRRA_CONFIG_DIR"), std::string::npos) << problems[0];
  RunResult check = ZandrikHere({"--config-dir", missing, "check", "7", "REPORT", "7"});
  EXPECT_EQ(check.status, 3);
  // check has to report the very line that doctor reported, so that the advice is the same
  // whichever command meets the problem first.
  EXPECT_EQ(Lines(check.err), problems);
  // The fix names the setup that makes the folder.
  const std::string fix = "run 'zandrik --config-dir " + std::string(1, Shell().quote) + missing +
                          std::string(1, Shell().quote) + " setup --sqlite FILE'";
  // The expected command carries the quote character of the shell in use, so that it can be pasted
  // as printed.
  EXPECT_NE(problems[0].find(fix), std::string::npos) << problems[0];
  // Follows the advice with a real file in place of FILE. The folder is still absent at this
  // point, so the setup itself has to create it.
  RunResult setup = ZandrikHere({"--config-dir", missing, "setup", "--sqlite", dir().File("p.db")});
  ASSERT_EQ(setup.status, 0) << setup.err;
  // The command that failed with status 3 before must now succeed with the same arguments.
  RunResult works = ZandrikHere({"--config-dir", missing, "doctor"});
  EXPECT_EQ(works.status, 0) << works.err;
}

// Help and messages spell the catalogue's path as the tool builds it: with '\' on Windows.
TEST_F(CliTest, HelpNamesTheCataloguePathWithTheSystemsSeparator) {
  const std::string catalogue = CatalogueIn("DIR");
  // Each row is a command, its option and a text that its help must hold. The paths come from
  // CatalogueIn, so no separator is written out here.
  const std::string mentions[][3] = {
      {"register", "--help", "Register " + catalogue + " with _ZandrikInit"},
      {"register", "--help", "which holds " + CatalogueIn("")},
      {"lint", "--help", "The default file is " + CatalogueIn(".") + "."},
      {"lint", "--help", "whose " + CatalogueIn("") + " is read"},
  };
  for (const auto& [command, option, text] : mentions) {
    RunResult help = Zandrik({command, option});
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
  // Giving both FILE and --app-dir is refused, and the refusal must spell out which catalogue the
  // option would have read.
  RunResult both = Zandrik({"lint", "FILE", "--app-dir", "DIR"});
  EXPECT_NE(both.err.find("--app-dir DIR reads " + catalogue), std::string::npos) << both.err;
}

// The catalogue holds the plug-in name in GBK bytes, while the arguments below are UTF-8, so a
// match requires a conversion between the two.
TEST_F(CliTest, AChineseAndAnUpperCasedPluginNameFindTheirRow) {
  ASSERT_EQ(Zandrik({"setup", "--sqlite", dir().File("perm.db")}).status, 0);
  // 报表 in code page 936, with ASCII letters after it.
  std::string app = WriteCatalogue(
      "<?xml version='1.0' encoding='GBK'?><root><FunClass name='c' demo='cls'>"
      "<P name='\xB1\xA8\xB1\xEDpro' demo='d' ID='4'><M name='m' ID='1'/></P></FunClass></root>");
  ASSERT_EQ(Zandrik({"register", "--app-dir", app}).status, 0);
  // The key is made from the plug-in's ID and the menu's: ID 4 and ID 1 give 400001, just as 12
  // and 7 give 1200007 in the sample.
  ASSERT_EQ(Zandrik({"grant", "5", "400001"}).status, 0);
  // The catalogue says "pro" in lower case, so this passes only if the case of ASCII letters is
  // ignored next to Chinese characters.
  EXPECT_EQ(Zandrik({"check", "5", "报表PRO", "1"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "5", "报表pro", "1"}).out, "allowed\n");
  // The whole name has to match; its first two characters alone find no row and are refused.
  EXPECT_EQ(Zandrik({"check", "5", "报表", "1"}).out, "refused\n");
}

}  // namespace
}  // namespace zandrik::testing
