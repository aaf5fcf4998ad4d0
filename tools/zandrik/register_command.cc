// zandrik register [--app-dir DIR]
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/registration.h"
#include "catalogue_lint.h"
#include "catalogue_location.h"
#include "catalogue_plan.h"
#include "change_record.h"
#include "cli_error.h"
#include "com_error_text.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "qirra/comerror.h"
#include "qirra/module.h"
#include "qirra/os.h"
#include "qirra/xml.h"
#include "registration_snapshot.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// The command-line parser writes straight into these fields, so the initial values here are what a
// run gets when a flag is absent.
struct RegisterOptions {
  std::string appDir = ".";
  bool verbose = false;
  bool dryRun = false;
  bool json = false;
};

// Cap on each list when --verbose is absent. The help text of --verbose in AddRegisterCommand says
// "first 20 of each" in words, so change both together.
constexpr std::size_t kListedChanges = 20;

// Forms the plural by adding an "s" and nothing else, so `one` has to be a word or phrase that
// takes it: 1 gives "1 lint finding", 0 and 2 give "0 lint findings" and "2 lint findings".
std::string Plural(std::size_t count, const std::string& one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

// Prints at most kListedChanges items unless `all` is set, then a line with the number held back.
// With 23 added rows it prints 20 and "... and 3 more added rows"; with 21 the rest is 1 and the
// noun stays singular. An empty list prints nothing.
void ListChanges(const std::string& what, const std::vector<Change>& items, bool all) {
  std::size_t shown = all ? items.size() : std::min(items.size(), kListedChanges);
  for (std::size_t i = 0; i < shown; ++i)
    std::printf("  %s %s\n", what.c_str(), items[i].text.c_str());
  if (shown < items.size()) {
    std::size_t rest = items.size() - shown;
    std::printf("  ... and %zu more %s%s (--verbose lists all)\n", rest, what.c_str(),
                rest == 1 ? "" : "s");
  }
}

// What a run changed (or, with --dry-run, would change), beside the catalogue's own findings.
struct Summary {
  // Already in display form when RunRegister sets it, so it goes into messages as it is.
  std::string catalogue;
  // Kept as the setup check gave it, unlike the catalogue path, so output code has to convert it
  // first, as SummaryJson does with ToTerminal.
  std::string dsn;
  bool dryRun = false;
  long entries = 0;
  // In a dry run the two "after" counts are computed from the plan; in a real run they are counted
  // in a second snapshot.
  std::size_t rowsBefore = 0, rowsAfter = 0, nodesBefore = 0, nodesAfter = 0;
  SnapshotChanges changes;
  std::vector<StaleEntry> stale;
  std::size_t lintFindings = 0;
};

// Drops the sort number and keeps the order of the list, which the snapshot code has already
// sorted. Starting from an explicit array makes an empty list come out as [] and not as null.
nlohmann::json TextsOf(const std::vector<Change>& list) {
  nlohmann::json texts = nlohmann::json::array();
  for (const Change& change : list) texts.push_back(change.text);
  return texts;
}

// Carries the full lists whatever --verbose says; the cap of kListedChanges applies to the printed
// form only.
nlohmann::json SummaryJson(const Summary& s) {
  nlohmann::json stale = nlohmann::json::array();
  for (const StaleEntry& entry : s.stale) {
    nlohmann::json json = FunctionJson(entry.plugin, entry.menu);
    json["workflow_id"] = entry.workflowId;
    json["node"] = entry.node;
    stale.push_back(std::move(json));
  }
  const SnapshotChanges& c = s.changes;
  // The doubled braces matter: a braced list whose elements are all pairs beginning with a string
  // becomes a JSON object, so {{"path", x}} is an object with one member, while {"path", x} alone
  // would be an array of two. A member added or renamed here also needs the shape text given to
  // AddJsonFlag below.
  return {{"catalogue", {{"path", s.catalogue}}},
          {"data_source", ToTerminal(s.dsn)},
          {"dry_run", s.dryRun},
          {"entries", s.entries},
          {"rows",
           {{"before", s.rowsBefore},
            {"after", s.rowsAfter},
            {"added", TextsOf(c.addedRows)},
            {"changed", TextsOf(c.changedRows)},
            {"unchanged", c.unchangedRows}}},
          {"nodes",
           {{"before", s.nodesBefore},
            {"after", s.nodesAfter},
            {"added", TextsOf(c.addedNodes)},
            {"changed", TextsOf(c.changedNodes)},
            {"unchanged", c.unchangedNodes}}},
          {"stale", std::move(stale)},
          {"lint_findings", s.lintFindings}};
}

// Prints the counts first, then the four lists of changes, the stale entries and the lint hint.
// The last two appear only when there is something to tell, so a run that changed nothing gives
// just the two count lines.
void PrintSummary(const Summary& s, const RegisterOptions& options) {
  const SnapshotChanges& c = s.changes;
  // The same two lines serve a real run and a dry run; this suffix is what marks the figures of a
  // dry run as predicted.
  const char* would = s.dryRun ? " (would be)" : "";
  std::printf(
      "rows of FUN_PERMISSIONS: %zu before, %zu after: %zu added, %zu changed, %zu "
      "unchanged%s\n",
      s.rowsBefore, s.rowsAfter, c.addedRows.size(), c.changedRows.size(), c.unchangedRows, would);
  std::printf(
      "nodes of the function tree: %zu before, %zu after: %zu added, %zu changed, %zu "
      "unchanged%s\n",
      s.nodesBefore, s.nodesAfter, c.addedNodes.size(), c.changedNodes.size(), c.unchangedNodes,
      would);
  ListChanges("added row", c.addedRows, options.verbose);
  ListChanges("changed row", c.changedRows, options.verbose);
  ListChanges("added node", c.addedNodes, options.verbose);
  ListChanges("changed node", c.changedNodes, options.verbose);
  if (!s.stale.empty()) {
    std::printf(
        "%s in the table but no longer in the catalogue, kept (registration never "
        "deletes; revoke and delete them by hand if they are gone for good):\n",
        (std::to_string(s.stale.size()) + (s.stale.size() == 1 ? " entry is" : " entries are"))
            .c_str());
    // Stale entries are no Change items, so ListChanges cannot print them; the same cap is applied
    // here by hand.
    std::size_t shown = options.verbose ? s.stale.size() : std::min(s.stale.size(), kListedChanges);
    for (std::size_t i = 0; i < shown; ++i) {
      const StaleEntry& e = s.stale[i];
      std::printf("  %s %s (WORKFLOWID %s%s)\n", e.plugin.c_str(), e.menu.c_str(),
                  e.workflowId.c_str(), e.node ? ", its node too" : "");
    }
    if (shown < s.stale.size())
      std::printf("  ... and %zu more (--verbose lists all)\n", s.stale.size() - shown);
  }
  if (s.lintFindings > 0) {
    std::printf("%s in this catalogue: run 'zandrik lint %s'\n",
                Plural(s.lintFindings, "lint finding").c_str(), s.catalogue.c_str());
  }
}

// Progress on a terminal, as git shows it: entries done of all and the rate, on one line that
// is rewritten at most a few times a second; nothing when stderr is no terminal.
class Progress {
 public:
  // Whether stderr is a terminal is asked once, at construction; the answer then holds for the
  // whole run.
  explicit Progress(long total) : total_(total), shown_(os::StderrIsTerminal()) {}
  void EntryDone() {
    // Counted even when nothing is shown, since Finish compares this count with the total.
    ++done_;
    if (!shown_) return;
    auto now = Clock::now();
    // Redraws at most once in 100 ms, so a fast run does not spend its time on terminal output.
    // The last entry skips the limit; otherwise the line could stay at an earlier count and never
    // get its ", done".
    if (done_ != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    // The rate is the mean since construction, not the current speed: 300 entries after 1.5
    // seconds show 200/s. The test avoids a division by zero when the clock has not moved yet.
    long rate = seconds > 0 ? static_cast<long>(done_ / seconds) : 0;
    std::fprintf(stderr, "\rregistering: %ld/%ld entries (%ld%%), %ld/s", done_, total_,
                 total_ > 0 ? done_ * 100 / total_ : 100, rate);
    if (done_ == total_) std::fprintf(stderr, ", done\n");
  }
  // Ends the line if the run stopped before the last entry.
  void Finish() {
    // After the last entry EntryDone has already ended the line, so this adds no second newline.
    // That lets callers use it on both the normal and the failure path.
    if (shown_ && done_ != total_) std::fprintf(stderr, "\n");
  }

 private:
  using Clock = std::chrono::steady_clock;
  long total_;
  long done_ = 0;
  bool shown_;
  // The clock starts with the object, so it should be created right before the run; work done in
  // between would lower the rate shown.
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

// A read or write can fail without the data library noting a cause. In that case the caller's
// general wording is used, so that messages do not claim that there was no failure.
std::string CauseText(AfxDataFailure cause, const char* otherwise) {
  return cause == AfxDataFailure::kNone ? otherwise : AfxDataFailureText(cause);
}

// One line: what failed and why, what the run wrote, and that a rerun completes it.
std::string FailureMessage(const RegistrationResult& result, const RegistrationSnapshot& after) {
  // These counts come from the registration's own result and not from the snapshots, so they can
  // be given even when the data source can no longer be read.
  std::string wrote = "it wrote " + std::to_string(result.rowsWritten) + " rows and " +
                      std::to_string(result.nodesAdded) + " new nodes";
  std::string unread = after.complete ? ""
                                      : "; the data source cannot be read now (" +
                                            CauseText(after.cause, "a read failed") + ")";
  // The order of the tests matters. A run that never started is told first. The caller comes here
  // only when the run did not start, failed, or left an incomplete snapshot, so once `ran` holds
  // and `failed` does not, the unreadable result is the one case left.
  if (!result.ran)
    return "registration wrote nothing: the group directory could not be opened" + unread +
           ": run 'zandrik doctor'";
  if (!result.failed)
    return "registration ran, but its result cannot be read back" + unread + "; " + wrote +
           ": run 'zandrik doctor'";
  // Here the run started and then failed at a write. `unread` is empty when the snapshot was
  // complete, so the sentence also reads well without it.
  return "registration stopped at " + ToTerminal(result.failedStep) + ": " +
         CauseText(result.cause, "the write failed") + "; " + wrote + unread +
         "; what was written stays, and 'zandrik register' completes it once the cause is "
         "mended";
}

// The registration's summary entry in the record of changes, when it changed anything.
void RecordRegistration(const std::string& dsn, const Summary& summary) {
  // Works from the differences between the snapshots, so a repeated run that leaves everything as
  // it was adds no entry to the record.
  const SnapshotChanges& c = summary.changes;
  if (c.addedRows.empty() && c.changedRows.empty() && c.addedNodes.empty() &&
      c.changedNodes.empty())
    return;
  RecordSummaryOrNote(dsn, "registered",
                      summary.catalogue + ": rows " + std::to_string(c.addedRows.size()) +
                          " added, " + std::to_string(c.changedRows.size()) + " changed; nodes " +
                          std::to_string(c.addedNodes.size()) + " added, " +
                          std::to_string(c.changedNodes.size()) + " changed");
}

// Does all its checks before the first write: setup, kind of data source, catalogue, then a
// complete snapshot of the present state. After that it either predicts the changes and returns,
// or registers, takes a second snapshot and compares. It returns kExitDone on success and leaves
// by exception otherwise.
int RunRegister(const RegisterOptions& options) {
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  // A reference into `findings`, which therefore has to stay alive and unchanged to the end of the
  // function. The optional is read without a test, so this relies on RequireSetup having set it.
  const std::string& dsn = *findings.dsn;
  if (findings.permissionsOff()) {
    throw SetupError("data source " + ShownName(dsn) + " is of kind 3: registration writes " +
                     "nothing there, neither rows nor nodes; remove kind = 3 from its section in " +
                     "datasources.ini to register");
  }
  const std::string appDir = AppDirFromTerminal(options.appDir);
  const std::string catalogue = RequireAppDirCatalogue(appDir);
  // The library would stop before it opens the directory, which tells nothing of the cause.
  if (std::optional<std::string> empty = NothingToRegister(catalogue)) {
    throw SetupError(os::ShownPath(catalogue) + " has no function class (" + *empty +
                     "): there is nothing to register, and nothing was written; add FunClass " +
                     "elements below its root element (run 'zandrik lint " +
                     os::ShownPath(catalogue) + "')");
  }

  Summary summary;
  summary.catalogue = os::ShownPath(catalogue);
  summary.dsn = dsn;
  summary.dryRun = options.dryRun;
  // The plan serves the progress total, the dry run and the search for stale entries.
  // RunRegistration is not given it.
  const CataloguePlan plan = PlanCatalogue(catalogue);
  summary.entries = plan.entries;
  summary.lintFindings = LintCatalogue(catalogue).size();

  Directory directory = OpenLibraryDirectory();
  // Has to be taken before anything is written, as it is the base for all differences. An
  // incomplete one ends the run: rows it missed would be found afterwards and reported as added
  // though they were there all along.
  RegistrationSnapshot before = TakeSnapshot(dsn, directory.get());
  if (!before.complete) {
    throw SetupError("data source " + ShownName(dsn) + " cannot be read (" +
                     CauseText(before.cause, "a read failed") +
                     "), so nothing was registered: run 'zandrik doctor'");
  }
  summary.rowsBefore = before.rows.size();
  summary.nodesBefore = before.nodes.size();
  // Captures by reference, so it prints the summary as it stands at each call and not as it is
  // here, where the changes are still empty.
  auto show = [&] {
    if (options.json)
      PrintJson(SummaryJson(summary));
    else
      PrintSummary(summary, options);
  };
  if (options.dryRun) {
    // Row counts from the plan cover the catalogue's entries only, so stale rows are not among the
    // unchanged ones. Node counts have the same limit, which is why the unchanged nodes are worked
    // out anew below: 60 nodes before and 2 changed give 58.
    summary.changes = PlanChanges(plan, before, directory.get());
    // Nothing is subtracted because registration never deletes: 40 rows before and 3 to add give
    // 43 after.
    summary.rowsAfter = summary.rowsBefore + summary.changes.addedRows.size();
    summary.nodesAfter = summary.nodesBefore + summary.changes.addedNodes.size();
    summary.stale = StaleEntries(plan, before, directory.get());
    // As a run counts them: every node that stays as it is, the catalogue's or not.
    summary.changes.unchangedNodes = summary.nodesBefore - summary.changes.changedNodes.size();
    // With --json the headline is left out so that stdout holds the JSON alone; the line after a
    // successful run follows the same rule.
    if (!options.json)
      std::printf(
          "dry run: registering %s in data source %s would change this (nothing is "
          "written)\n",
          summary.catalogue.c_str(), ShownName(dsn).c_str());
    show();
    return kExitDone;
  }

  RegistrationResult result;
  Progress progress(plan.entries);
  try {
    // The library takes the application directory from the module file name that the
    // framework reports for this thread.
    AfxModuleFileNameScope module(qirra::os::Join(appDir, "zandrik").c_str());
    // The callback moves the progress line on by one entry per call. The module name set above is
    // needed only while this call runs, so its scope ends with the try block.
    result = RunRegistration([&progress] { progress.EntryDone(); });
  } catch (const _com_error& error) {
    // Ends the half-drawn progress line before other output is written, which would otherwise run
    // on in the same terminal line.
    progress.Finish();
    std::fflush(stdout);
    RegistrationSnapshot after = TakeSnapshot(dsn, directory.get());
    summary.changes = Compare(before, after);
    if (after.complete) show();
    throw SetupError("the XML layer failed with " + DescribeComError(error) +
                     " while registering " + summary.catalogue +
                     "; what was written before stays: run 'zandrik lint " + summary.catalogue +
                     "'");
  }
  progress.Finish();
  RegistrationSnapshot after = TakeSnapshot(dsn, directory.get());
  summary.rowsAfter = after.rows.size();
  summary.nodesAfter = after.nodes.size();
  summary.changes = Compare(before, after);
  // Compare does not know the catalogue and counts stale rows as unchanged, because registration
  // leaves them alone. They are taken off next: 50 unchanged rows with 4 stale ones give 46. The
  // min keeps the unsigned count from wrapping below zero.
  summary.stale = StaleEntries(plan, after, directory.get());
  // The catalogue's rows that stayed as they were; the stale ones are told apart.
  summary.changes.unchangedRows -= std::min(summary.changes.unchangedRows, summary.stale.size());
  // Comes before the test for success on purpose of order: a run that stopped at a failed write
  // has still changed the data, and those changes are recorded too.
  RecordRegistration(dsn, summary);
  // All three are needed: the run started, no write failed, and the result could be read back.
  // Missing one of them leads to the exception at the end, even if every write went through.
  if (result.ran && !result.failed && after.complete) {
    if (!options.json)
      std::printf("registered %s in data source %s\n", summary.catalogue.c_str(),
                  ShownName(dsn).c_str());
    show();
    return kExitDone;
  }
  // What could be read is shown; a table that could not be read is not shown as empty.
  if (after.complete) show();
  // Pushes the buffered summary out before the exception leaves the function.
  std::fflush(stdout);
  throw SetupError(FailureMessage(result, after));
}
}  // namespace

// Only declares the command and its options; RunRegister is called later, once the command line
// has been parsed.
void AddRegisterCommand(CLI::App& app, CommandAction& chosen) {
  // Shared ownership is needed because the parser keeps references to the fields and fills them
  // after this function has returned. A local object would be gone by then.
  auto options = std::make_shared<RegisterOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"register",
       "Register " + CatalogueFile("DIR") + " with _ZandrikInit, and show what it changed",
       "Every menu entry gets its row of FUN_PERMISSIONS and its node in the function tree;\n"
       "a repeated run updates what changed. Prints the rows and nodes before and after, which\n"
       "were added, changed or left unchanged, the entries of the table that the catalogue no\n"
       "longer has (kept: registration never deletes) and the count of lint's findings. Shows\n"
       "progress on stderr when it is a terminal. An interrupted run is finished by running it\n"
       "again. Exit status 3 when the setup does not work, the catalogue\n"
       "is missing or unreadable or holds no function class, the data source is of kind 3 (nothing "
       "would be written), the\n"
       "XML layer fails (its HRESULT is shown), or a write or read of the run failed (its cause\n"
       "is shown, with what was written; registration stops at a failed write, and a rerun\n"
       "completes it)."},
      options, RunRegister);
  // capture_default_str puts the present value "." into the help text, so the field has to hold
  // its default before this call.
  command
      .add_option("--app-dir", options->appDir,
                  "the application directory, which holds " + CatalogueName())
      ->capture_default_str();
  command.add_flag("--verbose", options->verbose,
                   "list every added and changed row and node, by function number (else the "
                   "first 20 of each)");
  command.add_flag("--dry-run", options->dryRun,
                   "say what a run would add and change, and write nothing");
  // This shape text is written by hand beside SummaryJson and has to be kept in step with it.
  AddJsonFlag(
      command, options->json,
      "{catalogue: {path}, data_source, dry_run, entries, rows: {before, after, added: [...], "
      "changed: [...], unchanged}, nodes: {likewise}, stale: [{plugin, menu, "
      "menu_text, workflow_id, node}], lint_findings}");
}

}  // namespace zandrik::cli
