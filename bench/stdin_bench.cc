// `zandrik check USER --stdin` answering a file of stdinLines lines, as a program that feeds
// it questions in bulk runs it, beside a floor in this process:
//
//   check_stdin/lines:<n>        the tool's process: started, its cache object bound, every
//                                line read, checked and answered, the answers read back here
//   check_stdin/lines:<n>/floor  the same lines answered here by the library's cached check on
//                                one bound cache object, each line split and its menu parsed
//
// Both are timed per line (the run's time over its lines), so the ratio is what the tool adds
// to the checks themselves: its start, its reading and writing, the text conversion of each
// plug-in name. The lines go through the keys of the check data set that the user with many
// groups holds and does not hold, in turn; the answers are counted and must match.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "benchmarks.h"
#include "check_support.h"
#include "data_sets.h"
#include "installation.h"
#include "sizes.h"
#include "tool_process.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

struct Questions {
  std::string path;  // a line each: PLUGIN MENU
  std::string text;
  long lines = 0;
  long allowed = 0;  // lines that the user holds
};

const Questions& QuestionsFile() {
  static const Questions questions = [] {
    const CheckDataSet& data = ChecksData();
    Questions made;
    made.path = Installation::Get().dir() + "/questions.txt";
    made.lines = CurrentSizes().stdinLines;
    for (long i = 0; i < made.lines; ++i) {
      bool allowed = i % 2 == 0;
      const std::vector<CheckKey>& keys = allowed ? data.allowed : data.refused;
      const CheckKey& key = keys[static_cast<std::size_t>(i / 2) % keys.size()];
      made.text += key.plugin + " " + key.menuText + "\n";
      if (allowed) ++made.allowed;
    }
    std::ofstream(made.path, std::ios::binary) << made.text;
    return made;
  }();
  return questions;
}

// Runs the tool on the questions; the lines it answered 1, or -1 when it failed.
long RunTool(const Questions& questions) {
  int answers[2];
  if (pipe(answers) != 0) Fail("no pipe for the tool's answers");
  int child =
      StartTool({"check", std::to_string(kManyGroupsUser), "--stdin"}, questions.path, answers[1]);
  long ones = 0;
  long lines = 0;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(answers[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '1') ++ones;
      if (buffer[i] == '\n') ++lines;
    }
  }
  close(answers[0]);
  bool done = ToolSucceeded(child) && lines == questions.lines;
  return done ? ones : -1;
}

// Answers the questions once per iteration with `answer` (which gives the lines answered 1,
// or -1 on failure), timed per line.
template <typename Answer>
void TimePerLine(benchmark::State& state, Answer answer) {
  const Questions& questions = QuestionsFile();
  Installation::Get().Use(ChecksData().dsn);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    long ones = answer(questions);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ones != questions.allowed) {
      state.SkipWithError("the lines are not answered as the data set says");
      break;
    }
    state.SetIterationTime(seconds / static_cast<double>(questions.lines));
  }
}

void Tool(benchmark::State& state) { TimePerLine(state, RunTool); }

void Floor(benchmark::State& state) {
  TimePerLine(state, [](const Questions& questions) {
    CacheObject cache(kManyGroupsUser);
    long ones = 0;
    std::string_view text = questions.text;
    CString plugin;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      std::string_view line = text.substr(at, end - at);
      at = end + 1;
      std::size_t blank = line.find(' ');
      std::int32_t menu = 0;
      std::from_chars(line.data() + blank + 1, line.data() + line.size(), menu);
      plugin = CString(line.substr(0, blank));
      ones += _FunPvIsFunExist(cache.get(), plugin, menu);
    }
    return ones;
  });
}

}  // namespace

void RegisterStdinBenchmarks() {
  std::string name = "check_stdin/lines:" + std::to_string(CurrentSizes().stdinLines);
  benchmark::RegisterBenchmark(name.c_str(), Tool)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((name + "/floor").c_str(), Floor)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace zandrik::bench
