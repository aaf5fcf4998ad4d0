/*
 * Decides which memos are switched off, from the environment variable QIRRA_NO_MEMO. The first
 * query parses the variable and keeps the result for the life of the process, so later changes to
 * the environment go unseen. MemoOff and MemoSwitchProblem both answer from that one result.
 */
#include "qirra/memo.h"

#include <cstdio>
#include <optional>

#include "qirra/no_throw.h"
#include "qirra/os.h"

namespace qirra {
namespace {

// One bit for each name, lowest first: three names would give binary 111. The shift needs fewer
// than 32 names.
constexpr std::uint32_t kEveryMemo = (1u << kMemoNames.size()) - 1;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

struct Switch {
  std::uint32_t off = 0;
  std::string problem;
};

const Switch& ThisProcess() {
  static const Switch* process = [] {
    auto* read = new Switch;  // never destroyed: asked at exit too
    AnswerOrFailure(0, [read] {
      std::optional<std::string> value = os::GetEnv("QIRRA_NO_MEMO");
      if (value) read->off = MemosOffBy(*value, &read->problem);
      if (!read->problem.empty()) std::fprintf(stderr, "%s\n", read->problem.c_str());
      return 0;
    });
    return read;
  }();
  return *process;
}

}  // namespace

std::uint32_t MemosOffBy(std::string_view value, std::string* problem) {
  problem->clear();
  value = Trimmed(value);
  if (value.empty() || value == "0") return 0;
  if (value == "1" || value == "all") return kEveryMemo;
  std::uint32_t off = 0;
  while (true) {
    std::size_t comma = value.find(',');
    std::string_view name = Trimmed(value.substr(0, comma));
    std::size_t i = 0;
    while (i < kMemoNames.size() && kMemoNames[i] != name) ++i;
    // One unknown name overrides the bits gathered so far.
    if (i == kMemoNames.size()) {
      *problem = "qirra: QIRRA_NO_MEMO names no memo \"" + std::string(name) + "\" (known: 1, all";
      for (std::string_view known : kMemoNames) *problem += ", " + std::string(known);
      *problem += "); every memo is off";
      return kEveryMemo;
    }
    // The name's index is its bit, and MemoOff shifts by the enum's value, so Memo and kMemoNames
    // must keep the same order.
    off |= 1u << i;
    if (comma == std::string_view::npos) return off;
    value.remove_prefix(comma + 1);
  }
}

bool MemoOff(Memo memo) noexcept {
  static const std::uint32_t off = ThisProcess().off;
  return (off >> static_cast<unsigned>(memo)) & 1u;
}

std::string MemoSwitchProblem() { return ThisProcess().problem; }

}  // namespace qirra
