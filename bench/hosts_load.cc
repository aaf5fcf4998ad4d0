// Many hosts at once on one data source: HOSTS processes (forked from this one before any of
// them loads anything from the data source), each a host with a cache object bound to user 7,
// checking with it and one-shot checking in turn for SECONDS, a pause of PAUSE_MS between
// rounds (a workstation's user), every answer compared with the one expected. Prints the
// number of checks, the wrong answers (a refusal for want of a connection counts as one), and
// the one-shot check's p50 and p99 over every host. The installation is the one that
// QIRRA_CONFIG_DIR names, with REPORT 7 granted to user 7 and REPORT 8 not (scripts/load-hosts
// makes it and counts the server's sessions meanwhile). POSIX only.
//
// Usage: zandrik_hosts_load HOSTS SECONDS PAUSE_MS
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "zandrik.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
  long checks = 0;
  long wrong = 0;
};

// One host: its tally first, then the one-shot checks' times in microseconds, to `out`.
int RunHost(int seconds, int pauseMs, int out) {
  std::vector<float> oneShot;
  Tally tally;
  CZandrikObj* cache = _FunPvCreate();
  tally.wrong += _FunPvInitObj(cache, 7) == 1 ? 0 : 1;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    tally.wrong += _FunPvIsFunExist(cache, "REPORT", 7) == 1 ? 0 : 1;
    tally.wrong += _FunPvIsFunExist(cache, "REPORT", 8) == 0 ? 0 : 1;
    auto started = Clock::now();
    tally.wrong += _ZandrikFunIsExist(7, "REPORT", "7") == 1 ? 0 : 1;
    oneShot.push_back(std::chrono::duration<float, std::micro>(Clock::now() - started).count());
    tally.checks += 3;
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  _FunPvDelete(cache);
  bool written = write(out, &tally, sizeof tally) == static_cast<ssize_t>(sizeof tally);
  std::size_t bytes = oneShot.size() * sizeof(float);
  written = written && write(out, oneShot.data(), bytes) == static_cast<ssize_t>(bytes);
  close(out);
  return written ? 0 : 1;
}

// Everything that `in` gives until its end.
std::string ReadAll(int in) {
  std::string data;
  char buffer[65536];
  ssize_t n;
  while ((n = read(in, buffer, sizeof buffer)) > 0)
    data.append(buffer, static_cast<std::size_t>(n));
  close(in);
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zandrik_hosts_load HOSTS SECONDS PAUSE_MS\n");
    return 2;
  }
  const int hosts = std::atoi(argv[1]);
  const int seconds = std::atoi(argv[2]);
  const int pauseMs = std::atoi(argv[3]);
  if (hosts <= 0 || seconds <= 0 || pauseMs < 0) {
    std::fprintf(stderr, "zandrik_hosts_load: HOSTS and SECONDS must be above 0\n");
    return 2;
  }
  std::vector<int> pipes;
  std::vector<pid_t> children;
  for (int i = 0; i < hosts; ++i) {
    int ends[2];
    if (pipe(ends) != 0) return 1;
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      close(ends[0]);
      for (int other : pipes) close(other);
      _exit(RunHost(seconds, pauseMs, ends[1]));
    }
    close(ends[1]);
    pipes.push_back(ends[0]);
    children.push_back(child);
  }
  // Read in turn: a host writes only when it ends, and a pipe holds what it writes until then
  // only up to its buffer, so each is read to its end while the others go on.
  std::vector<std::thread> readers;
  std::vector<std::string> results(pipes.size());
  for (std::size_t i = 0; i < pipes.size(); ++i)
    readers.emplace_back([&, i] { results[i] = ReadAll(pipes[i]); });
  for (auto& reader : readers) reader.join();
  int failedHosts = 0;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedHosts;
  }
  Tally total;
  std::vector<float> times;
  for (const std::string& result : results) {
    if (result.size() < sizeof(Tally)) {
      ++failedHosts;
      continue;
    }
    Tally tally;
    std::copy_n(result.data(), sizeof tally, reinterpret_cast<char*>(&tally));
    total.checks += tally.checks;
    total.wrong += tally.wrong;
    std::size_t n = (result.size() - sizeof tally) / sizeof(float);
    const char* at = result.data() + sizeof tally;
    for (std::size_t k = 0; k < n; ++k) {
      float time;
      std::copy_n(at + k * sizeof(float), sizeof(float), reinterpret_cast<char*>(&time));
      times.push_back(time);
    }
  }
  std::sort(times.begin(), times.end());
  auto percentile = [&](double p) {
    if (times.empty()) return 0.0;
    return static_cast<double>(
        times[static_cast<std::size_t>(p * static_cast<double>(times.size() - 1))]);
  };
  std::printf("hosts %d, checks %ld, wrong answers %ld, hosts failed %d\n", hosts, total.checks,
              total.wrong, failedHosts);
  std::printf("one-shot check: p50 %.0f us, p99 %.0f us (%zu checks)\n", percentile(0.50),
              percentile(0.99), times.size());
  return total.wrong == 0 && failedHosts == 0 ? 0 : 1;
}
