// Setups that do not work: doctor explains each in one line with its fix, and every command
// that needs the setup stops with the same line, exit status 3, writing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "file_state.h"

namespace zandrik::testing {
namespace {

// [数据源] 名称 = VALUE in code page 936.
std::string Settings(const std::string& value) {
  // The names are spelled as hex escapes so that the written file is in code page 936 while this
  // source stays UTF-8. An escape swallows each hex digit that follows it, so keep a character
  // such as ']' or a space after the last byte. `value` goes in as it stands: keep it ASCII.
  return "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = " + value + "\n";
}

// One row of the table below. `problem` and `fix` are looked for separately in one line of stderr,
// so each is a fragment without the test directory's path, which differs from run to run.
struct BrokenSetup {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  // Breaks the working setup that SetUpSample made in `dir`.
  std::function<void(const TempDir& dir)> breakIt;
  std::string problem;  // part of doctor's line
  std::string fix;      // part of the same line
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const BrokenSetup& c, std::ostream* out) { *out << c.name; }

// Overwrites `length` bytes of the file at `offset` with 0xFF, as a failing disk or a stray
// write would.
void Damage(const std::string& path, std::streamoff offset, std::size_t length) {
  // in | out opens the existing file without emptying it; out alone would truncate it and leave a
  // different kind of damage.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  // Writing past the end is allowed and lengthens the file: DamagePages covers bytes 4160 to
  // 16447, however long the database is.
  file << std::string(length, '\xFF');
}

// The first 16 bytes are SQLite's signature. Once they are gone DirectoryState no longer takes the
// file for a database and compares its raw bytes instead.
void DamageHeader(const TempDir& dir) { Damage(dir.File("perm.db"), 0, 16); }
// The second page onwards: tables and indexes, the schema page left whole.
void DamagePages(const TempDir& dir) { Damage(dir.File("perm.db"), 4096 + 64, 3 * 4096); }
// perm.db itself stays where it was; only the registry points elsewhere. The relative path leads
// below the test directory, which is both the configuration and the working directory of each run.
void MoveDatabaseIntoAMissingFolder(const TempDir& dir) {
  dir.Write("datasources.ini", "[perm]\ndriver = sqlite\npath = gone/perm.db\n");
}

// The data source on a PostgreSQL server whose password is in central.pw.
void UsePasswordFile(const TempDir& dir) {
  // Replaces the whole registry but keeps the section name perm, which the settings file still
  // names. The caller writes central.pw itself, since its content and access rights are what the
  // cases vary.
  dir.Write("datasources.ini",
            "[perm]\ndriver = postgresql\nconninfo = host=db\nlogin = zandrik\n"
            "password_file = central.pw\n");
}

// Each row runs once per TEST_P below, each time in a fresh directory, so no damage carries over
// from one test to the next.
class BrokenSetupTest : public CliTest, public ::testing::WithParamInterface<BrokenSetup> {
 protected:
  void SetUp() override {
    SetUpSample();
    // Proves that the setup worked before it is broken, so a later failure is due to breakIt. It
    // also leaves a membership for the revoke in the second test to remove; with nothing to
    // revoke, that command would show less.
    ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
    // Has to come last: the grant above needs the setup whole.
    GetParam().breakIt(dir());
  }
};

TEST_P(BrokenSetupTest, DoctorExplainsItInOneLineWithItsFix) {
  // Taken after the damage and compared at the end, so it covers both doctor runs: diagnosing must
  // not repair, create or touch anything.
  std::string before = DirectoryState(dir().path());
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 3) << doctor.out;
  // OneMessage insists on a single line of stderr, so asking it twice about the same result proves
  // that problem and fix share that line.
  EXPECT_TRUE(OneMessage(doctor, GetParam().problem)) << doctor.out;
  EXPECT_TRUE(OneMessage(doctor, GetParam().fix));
  // The report on stdout still names the settings file, even in the row where that file has been
  // removed.
  EXPECT_NE(doctor.out.find("settings file: " + dir().File("qirraconfig.ini")), std::string::npos)
      << doctor.out;

  // The same problem for a monitor: its cause and its fix, apart.
  RunResult json = Zandrik({"doctor", "--json"});
  EXPECT_EQ(json.status, 3);
  // With --json the problem moves to stdout as data and stderr stays empty, the reverse of the
  // plain run above.
  EXPECT_EQ(json.err, "");
  nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["ok"], false);
  EXPECT_EQ(found["settings"]["path"], dir().File("qirraconfig.ini"));
  // An ASSERT, because the element is read next: indexing an empty array of a non-const json would
  // add a null element instead of failing.
  ASSERT_EQ(found["problems"].size(), 1u) << json.out;
  const nlohmann::json& problem = found["problems"][0];
  // The two outputs must carry the same text; only the "zandrik: " prefix belongs to the terminal
  // form.
  EXPECT_EQ("zandrik: " + problem["message"].get<std::string>(), Lines(doctor.err).at(0));
  // Each conversion throws when the member is missing or no string, which fails the test too.
  const std::string message = problem["message"], cause = problem["cause"], fix = problem["fix"];
  EXPECT_FALSE(cause.empty());
  EXPECT_FALSE(fix.empty());
  EXPECT_TRUE(message.starts_with(cause)) << problem;
  // The search starts where the cause ends, so a fix that merely repeats words of the cause does
  // not count: after a cause of 20 characters the fix must begin at index 20 or later.
  EXPECT_NE(message.find(fix, cause.size()), std::string::npos) << problem;
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

// Doctor's own line serves as the expected text, so rewording a message needs no change here, but
// a command that words it differently fails.
TEST_P(BrokenSetupTest, CommandsStopWithTheSameLineAndWriteNothing) {
  std::string before = DirectoryState(dir().path());
  // at(0) throws when doctor printed nothing, so an empty line can never become the expectation.
  std::string line = Lines(Zandrik({"doctor"}).err).at(0);
  // Readers, writers, the batch form and a --json form are all here, since each could reach the
  // setup by a different path. A new command that needs the setup belongs in this list.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"check", "7", "REPORT", "7"},
                                             {"check", "7", "--stdin"},
                                             {"explain", "7", "REPORT", "7"},
                                             {"grant", "7", "1200008"},
                                             {"revoke", "7", "1200007"},
                                             {"groups", "7"},
                                             {"members", "1200007"},
                                             {"members", "1200007", "--json"},
                                             {"users"},
                                             {"tree"},
                                             {"register", "--app-dir", ExampleAppDir()}}) {
    // The input is meant for check --stdin, which thus has a question waiting and must still
    // refuse before answering it.
    RunResult result = Zandrik(args, "REPORT 7\n");
    EXPECT_EQ(result.status, 3) << args[0] << ": " << result.out;
    // Compared whole, line end included, so a second message or an added hint fails.
    EXPECT_EQ(result.err, line + "\n") << args[0];
    // Holds for members --json as well: unlike doctor, it reports the broken setup on stderr and
    // prints no JSON.
    EXPECT_EQ(result.out, "") << args[0];
  }
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

// The rows are built before any test directory exists, so each holds a function that does its
// damage once SetUp passes the directory in. Each starts from the same working setup and should
// introduce one fault only, as the first test expects exactly one problem.
INSTANTIATE_TEST_SUITE_P(
    Setups, BrokenSetupTest,
    ::testing::Values(
        BrokenSetup{
            "NoSettingsFile",
            [](const TempDir& dir) { std::filesystem::remove(dir.File("qirraconfig.ini")); },
            "no settings file: ", "setup --sqlite FILE' to set up there"},
        BrokenSetup{"NoDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", "[other]\nx = 1\n"); },
                    "names no data source", "with 名称 = NAME"},
        BrokenSetup{"EmptyDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("")); },
                    "names no data source", "zandrik setup writes both"},
        BrokenSetup{
            "SettingsInUtf8WithoutMark",
            [](const TempDir& dir) { dir.Write("qirraconfig.ini", "[数据源]\n名称 = perm\n"); },
            "is saved as UTF-8 without a byte-order mark",
            "save it as GBK (code page 936), or as UTF-8 with a BOM"},
        BrokenSetup{"KindWithAComment",
                    [](const TempDir& dir) {
                      // The text after ';' is not stripped from a value, so kind reads as "3 ;
                      // off". It has to be refused rather than cut to 3, a kind under which
                      // permissions are not enforced.
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = sqlite\npath = perm.db\nkind = 3 ; off\n");
                    },
                    "kind '3 ; off' is not a whole number", "put the comment on a line of its own"},
        BrokenSetup{"EmptyPasswordFile",
                    [](const TempDir& dir) {
                      // Access is restricted so that emptiness is the only fault; a file open to
                      // others would bring in the fault of the next row.
                      MakeOwnerOnly(dir.Write("central.pw", ""));
                      UsePasswordFile(dir);
                    },
                    "the password file", "its first line is empty: write the password there"},
        BrokenSetup{"ReadablePasswordFile",
                    [](const TempDir& dir) {
                      // The mirror of the row above: the password is there and only the access
                      // rights are wrong.
                      LetEveryoneRead(dir.Write("central.pw", "pw\n"));
                      UsePasswordFile(dir);
                    },
                    "the password file", "cannot be used: others than its owner may use it ("},
        BrokenSetup{"BlankDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("\"   \"")); },
                    "is blank [   ]", "write the name of a section of datasources.ini"},
        BrokenSetup{"UnknownDataSource",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("central")); },
                    "data source [central], named in",
                    "add a section [central] or name one of [perm]"},
        BrokenSetup{
            "UnusableSection",
            [](const TempDir& dir) { dir.Write("datasources.ini", "[perm]\ndriver = sqlite\n"); },
            "section [perm] of", "an SQLite data source needs path = FILE"},
        BrokenSetup{"PasswordInConninfo",
                    [](const TempDir& dir) {
                      // No password_file is given, so the password in the connection string is the
                      // one thing to report.
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = postgresql\nconninfo = host=db password=pw\n"
                                "login = zandrik\n");
                    },
                    "conninfo holds a password", "password_file names"},
        BrokenSetup{"ChangeSignalThroughThePoolerAlone",
                    [](const TempDir& dir) {
                      // LISTEN belongs to one server session, while a transaction pooler may hand
                      // each transaction to another session. Without listen_conninfo there is no
                      // direct connection to listen on.
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = postgresql\nconninfo = host=db port=6432\n"
                                "pooler = transaction\nchanges = notify\n");
                    },
                    "changes = notify cannot listen through a transaction pooler",
                    "set listen_conninfo to a connection string that reaches the server"},
        BrokenSetup{
            "NoRegistry",
            [](const TempDir& dir) { std::filesystem::remove(dir.File("datasources.ini")); },
            "no data-source registry", "write a section [perm]"},
        BrokenSetup{"MissingDatabaseFile",
                    [](const TempDir& dir) {
                      // The folder exists and only the file is absent, so init-db alone is the
                      // fix; in the next row the folder has to be made first.
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = sqlite\npath = elsewhere.db\n");
                    },
                    "the database file", "run 'zandrik init-db' to create it"},
        BrokenSetup{"DatabaseFolderMissing", MoveDatabaseIntoAMissingFolder, "the folder ",
                    std::string("create it (") + Shell().makeFolder},
        BrokenSetup{"NotADatabase", DamageHeader,
                    "is not a database (SQLite: file is not a database)", "move it aside"},
        BrokenSetup{"CorruptedDatabase", DamagePages,
                    "is corrupted (SQLite: ", "restore it from a backup"},
        BrokenSetup{
            "MissingTable",
            [](const TempDir& dir) { ExecSql(dir.File("perm.db"), "DROP TABLE FUN_PERMISSIONS"); },
            "table FUN_PERMISSIONS is missing in", "run 'zandrik init-db' to create it"},
        BrokenSetup{"MissingDirectoryTables",
                    [](const TempDir& dir) {
                      // FUN_PERMISSIONS stays, so the message is about the directory's tables
                      // alone; the row above drops FUN_PERMISSIONS and keeps these.
                      ExecSql(dir.File("perm.db"),
                              "DROP TABLE wk_memberships; DROP TABLE wk_groups; "
                              "DROP TABLE wk_code_sequences");
                    },
                    "the group directory's tables are missing in",
                    "run 'zandrik init-db' to create them"}),
    [](const auto& info) { return info.param.name; });

// The shell commands in a fix, each between parentheses, as "(mkdir -p 'DIR')" or
// "(mv 'A' 'B')" (on Windows "(mkdir "DIR")", "(move "A" "B")"), run in `dir`; false when one
// fails.
bool RunQuotedCommands(const std::string& line, const TempDir& dir) {
  // A folder is made before a file is moved, whatever their order in the line. A command that the
  // line does not name is skipped, so a line with neither gives true.
  for (const char* start : {Shell().makeFolder, Shell().move}) {
    std::size_t at = line.find(std::string("(") + start);
    if (at == std::string::npos) continue;
    // Looks for the closing quote directly before ')', which passes over the quotes between two
    // paths. In "(mv 'A' 'B')" at is 0 and end is 10, so the command is the 10 characters from
    // index 1: mv 'A' 'B'.
    std::size_t end = line.find(std::string(1, Shell().quote) + ")", at);
    if (end == std::string::npos) return false;
    std::string command = line.substr(at + 1, end + 1 - (at + 1));
    if (RunInShell(dir.path(), command) != 0) return false;
  }
  return true;
}

// Does what doctor says, literally: runs the shell commands quoted in its line, then the zandrik
// commands it names, and expects a working setup at the end.
TEST_F(CliTest, FollowingDoctorsFixForABrokenDatabaseMakesTheSetupWork) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> breakIt;
  } kCases[] = {
      {"folder missing", MoveDatabaseIntoAMissingFolder},
      {"not a database", DamageHeader},
      {"corrupted", DamagePages},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one test and so one directory. It is emptied but not removed itself, since
    // each run uses it as its working directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
      std::filesystem::remove_all(entry.path());
    SetUpSample();
    c.breakIt(dir());
    RunResult doctor = Zandrik({"doctor"});
    ASSERT_EQ(doctor.status, 3);
    std::string line = Lines(doctor.err).at(0);
    // init-db stops with the same cause rather than failing vaguely.
    RunResult initDb = Zandrik({"init-db"});
    EXPECT_EQ(initDb.status, 3);
    EXPECT_EQ(initDb.err, line + "\n");

    // Comes before the zandrik steps: init-db has just been shown to stop while the folder is
    // missing or the damaged file is in its place.
    ASSERT_TRUE(RunQuotedCommands(line, dir())) << line;
    for (std::vector<std::string> step : std::vector<std::vector<std::string>>{
             {"init-db"}, {"register", "--app-dir", ExampleAppDir()}}) {
      // Only steps named in the line are run, so a fix that leaves out a needed command fails
      // below. The order is fixed: register needs the tables that init-db makes.
      if (line.find("'zandrik " + step[0]) == std::string::npos) continue;
      RunResult result = Zandrik(step);
      EXPECT_EQ(result.status, 0) << step[0] << ": " << result.err;
    }
    RunResult after = Zandrik({"doctor"});
    EXPECT_EQ(after.status, 0) << line << "\n" << after.err;
    EXPECT_NE(after.out.find("the setup works"), std::string::npos) << after.out;
  }
}

TEST_F(CliTest, DoctorOnAWorkingSetup) {
  SetUpSample();
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_EQ(doctor.err, "");
  std::vector<std::string> lines = Lines(doctor.out);
  // An ASSERT, because the lines are read by index up to 8 below.
  ASSERT_EQ(lines.size(), 9u) << doctor.out;
  EXPECT_EQ(lines[0], "settings file: " + dir().File("qirraconfig.ini") +
                          " (found; looked for in --config-dir)");
  EXPECT_EQ(lines[2], "data source:   [perm]");
  EXPECT_EQ(lines[3], "kind:          1 (permissions are enforced)");
  // The 8 rows here and the 14 groups below come from registering the example application; when
  // its catalogue changes, these and the JSON counts further down change together.
  EXPECT_EQ(lines[5], "table:         FUN_PERMISSIONS answers, 8 rows");
  EXPECT_EQ(lines[6],
            "directory:     answers, 14 groups; function tree root 系统功能 (code 3000001)");
  EXPECT_EQ(lines[8], "the setup works");

  RunResult json = Zandrik({"doctor", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["ok"], true);
  EXPECT_EQ(found["data_source"], "perm");
  EXPECT_EQ(found["kind"], 1);
  EXPECT_EQ(found["database"]["driver"], "sqlite");
  EXPECT_EQ(found["database"]["fault"], nullptr);
  EXPECT_EQ(found["table"]["row_count"], 8);
  EXPECT_EQ(found["directory"]["group_count"], 14);
  EXPECT_EQ(found["directory"]["root"]["name"], "系统功能");
  // An empty array and not null, so a monitor can loop over it without a special case.
  EXPECT_EQ(found["problems"], nlohmann::json::array());
}

// Nothing is set up here: the empty directory makes doctor fail, and its message must say where it
// looked.
TEST_F(CliTest, DoctorLooksInTheCurrentDirectoryWithoutConfigDir) {
  RunResult doctor = ZandrikHere({"doctor"});
  EXPECT_EQ(doctor.status, 3);
  EXPECT_TRUE(OneMessage(doctor, "(looked for in the current directory)"));
}

TEST_F(CliTest, DoctorExplainsKindThree) {
  SetUpSample();
  // Rewrites the registry of a working setup, with kind alone on its line, unlike the row
  // KindWithAComment.
  dir().Write("datasources.ini", "[perm]\ndriver = sqlite\npath = perm.db\nkind = 3\n");
  RunResult doctor = Zandrik({"doctor"});
  // Switching enforcement off is a valid choice and not a fault, so the status is 0; the report
  // has to spell out what it means.
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("kind:          3 (permissions are not enforced: every check answers "
                            "allowed, registration writes nothing and no directory is opened)"),
            std::string::npos)
      << doctor.out;
}

}  // namespace
}  // namespace zandrik::testing
