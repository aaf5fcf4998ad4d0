// How big the generated data sets are: the measured sizes, or tiny ones for the smoke run in
// the test suite, which only proves that every benchmark still builds and runs.
#pragma once

#include <vector>

namespace zandrik::bench {

struct Sizes {
  // The check data set: plug-ins × menu entries, registered through the library.
  int checkPlugins;
  int checkMenus;
  // The user with many groups holds this many of each plug-in's entries (the first ones).
  int grantedMenusPerPlugin;
  // The user with few groups.
  int fewGroups;
  // Distinct keys of the random-key benchmarks.
  int randomKeys;
  // The large table: rows loaded directly, and how many of them the user holds.
  int bigTableRows;
  int bigTableGranted;
  // Catalogue sizes (entries) of the registration benchmarks; entries per plug-in.
  std::vector<int> registrationEntries;
  int registrationMenus;
  // Registrations per measurement: this many entries' worth, at least one.
  int registrationBatch;
  std::vector<int> threads;
  // Users of these many groups besides the few and the many (each a prefix of the many-groups
  // user's entries), and how many users of checkPlugins groups each are checked in turn.
  std::vector<int> scaleGroups;
  int turnUsers;
  // Lines that `zandrik check --stdin` answers in one run.
  int stdinLines;
  // Users of 20 functions each whose memberships export and import move.
  int adminUsers;
  // The bulk grant and its questions: a catalogue of adminPlugins × adminMenus functions, and
  // a file of grantFileUsers users of 20 functions each (the questions ask of adminUsers).
  int adminPlugins;
  int adminMenus;
  int grantFileUsers;
};

inline Sizes MeasuredSizes() {
  return {200,  100,     50,        10,
          4096, 1000000, 4096,      {1000, 10000, 100000},
          100,  10000,   {1, 2, 4}, {256, 257, 1000},
          1000, 200000,  2000,      20,
          50,   5000};
}

inline Sizes SmokeSizes() {
  return {4, 10, 5, 3, 16, 200, 16, {20, 40}, 10, 1, {1, 2}, {4, 5, 12}, 2, 100, 5, 2, 10, 10};
}

// The sizes of this run, chosen by main() before any benchmark is registered.
const Sizes& CurrentSizes();
void SetCurrentSizes(const Sizes& sizes);

}  // namespace zandrik::bench
