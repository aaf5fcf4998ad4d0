/*
 * Builds the two check data sets, each inside a function-local static that later calls return by
 * reference. Both builders create the data source, fill its catalogue, split the entries into held
 * and not held, grant the held ones and turn samples of each side into keys. Grants need the menu
 * nodes in place, and settling comes last, after every write. The generators are seeded with
 * constants and drawn from in a fixed order, so reordering the draws changes which keys are
 * checked.
 */
#include "data_sets.h"

#include <algorithm>
#include <random>
#include <utility>

#include "installation.h"
#include "sizes.h"
#include "sqlite_floor.h"

namespace zandrik::bench {
namespace {

constexpr std::uint64_t kSeed = 20240601;

struct Entry {
  int plugin;
  int menu;
};

CheckKey KeyOf(const Entry& entry) {
  return {PluginName(entry.plugin), entry.menu, std::to_string(entry.menu)};
}

std::vector<CheckKey> KeysOf(const std::vector<Entry>& entries) {
  std::vector<CheckKey> keys;
  keys.reserve(entries.size());
  for (const Entry& entry : entries) keys.push_back(KeyOf(entry));
  return keys;
}

std::vector<std::int32_t> NumbersOf(const std::vector<Entry>& entries) {
  std::vector<std::int32_t> numbers;
  numbers.reserve(entries.size());
  for (const Entry& entry : entries) numbers.push_back(FunctionNumber(entry.plugin, entry.menu));
  return numbers;
}

// The first `count` entries of `pool` in a shuffled order.
std::vector<Entry> Sample(std::vector<Entry> pool, std::size_t count, std::mt19937_64& random) {
  std::shuffle(pool.begin(), pool.end(), random);
  if (pool.size() > count) pool.resize(count);
  return pool;
}

GroupedUser GrantTo(const std::string& dsn, AFX_LONG userId, std::vector<Entry> entries,
                    std::mt19937_64& random) {
  GrantFunctions(dsn, userId, NumbersOf(entries));
  GroupedUser user{userId, static_cast<int>(entries.size()), {}};
  // Read before the call below, whose first argument moves `entries` away.
  std::size_t all = entries.size();
  user.allowed = KeysOf(Sample(std::move(entries), all, random));
  return user;
}

CheckDataSet MakeChecksData() {
  const Sizes& sizes = CurrentSizes();
  CheckDataSet data;
  data.dsn = "checks";
  data.path = Installation::Get().DatabasePath(data.dsn);
  data.shape = {sizes.checkPlugins, sizes.checkMenus};
  Installation::Get().CreateDataSource(data.dsn);
  RegisterThroughLibrary(data.dsn, data.shape);

  // Filled plug-in by plug-in, so a prefix of `held` covers whole plug-ins first: with 10 granted
  // menus each, the first 25 entries are plug-ins 1 and 2 and half of plug-in 3.
  std::vector<Entry> held;
  std::vector<Entry> others;
  for (int p = 1; p <= data.shape.plugins; ++p)
    for (int m = 1; m <= data.shape.menus; ++m)
      (m <= sizes.grantedMenusPerPlugin ? held : others).push_back({p, m});
  GrantFunctions(data.dsn, kManyGroupsUser, NumbersOf(held));
  data.manyGroups = static_cast<int>(held.size());

  std::vector<Entry> few;
  // Capped by the catalogue: fewGroups 10 on 4 plug-ins gives 4 entries, and data.fewGroups
  // records that 4.
  for (int p = 1; p <= std::min(sizes.fewGroups, data.shape.plugins); ++p) few.push_back({p, 1});
  GrantFunctions(data.dsn, kFewGroupsUser, NumbersOf(few));
  data.fewGroups = static_cast<int>(few.size());
  data.fewAllowed = KeysOf(few);

  std::mt19937_64 random(kSeed);
  auto count = static_cast<std::size_t>(sizes.randomKeys);
  // A generator of their own, so that the keys above stay those of earlier runs.
  std::mt19937_64 usersRandom(kSeed + 1);
  AFX_LONG next = kFirstScaleUser;
  for (int groups : sizes.scaleGroups) {
    // A copy of the prefix, since `held` is still needed for the later sizes and for data.allowed.
    // A size beyond `held` is cut to all of it, and GrantTo records the real count.
    std::vector<Entry> entries(held.begin(),
                               held.begin() + std::min<std::ptrdiff_t>(groups, std::ssize(held)));
    data.scaleUsers.push_back(GrantTo(data.dsn, next++, std::move(entries), usersRandom));
  }
  const int menus = data.shape.menus;
  for (int k = 0; k < sizes.turnUsers; ++k) {
    std::vector<Entry> entries;
    // With 50 menus, users 0 to 49 have k / menus = 0 and hold menu k + 1 everywhere. User 50 has
    // a factor of 1, so its menu moves with the plug-in: menu 2 of plug-in 1, menu 3 of plug-in 2.
    for (int p = 1; p <= data.shape.plugins; ++p)
      entries.push_back({p, (k + (k / menus) * p) % menus + 1});
    data.turnUsers.push_back(
        GrantTo(data.dsn, kFirstTurnUser + k, std::move(entries), usersRandom));
  }
  data.allowed = KeysOf(Sample(std::move(held), count, random));
  data.refused = KeysOf(Sample(std::move(others), count, random));
  SettleDatabase(data.path);
  return data;
}

CheckDataSet MakeBigTableData() {
  const Sizes& sizes = CurrentSizes();
  CheckDataSet data;
  data.dsn = "big_table";
  data.path = Installation::Get().DatabasePath(data.dsn);
  // Whole plug-ins only: 1,050 rows at 100 menus make 10 plug-ins, 1,000 rows.
  data.shape = {sizes.bigTableRows / sizes.checkMenus, sizes.checkMenus};
  Installation::Get().CreateDataSource(data.dsn);
  LoadRowsDirectly(data.path, data.shape);

  std::vector<Entry> all;
  all.reserve(static_cast<std::size_t>(data.shape.entries()));
  for (int p = 1; p <= data.shape.plugins; ++p)
    for (int m = 1; m <= data.shape.menus; ++m) all.push_back({p, m});
  std::mt19937_64 random(kSeed);
  std::shuffle(all.begin(), all.end(), random);
  auto granted = static_cast<std::size_t>(sizes.bigTableGranted);
  auto count = static_cast<std::size_t>(sizes.randomKeys);
  // Neighbouring slices of one shuffled list, so no refused key can be a granted one. The table
  // must have at least granted + count entries, or the second slice runs past the end.
  std::vector<Entry> held(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(granted));
  std::vector<Entry> others(all.begin() + static_cast<std::ptrdiff_t>(granted),
                            all.begin() + static_cast<std::ptrdiff_t>(granted + count));

  std::vector<std::int32_t> numbers = NumbersOf(held);
  // The direct load leaves these rows without menu nodes, and GrantFunctions aborts on a missing
  // node, so this goes first.
  AddMenuNodes(data.dsn, numbers);
  GrantFunctions(data.dsn, kManyGroupsUser, numbers);
  data.manyGroups = static_cast<int>(held.size());
  data.allowed = KeysOf(Sample(std::move(held), count, random));
  // Already shuffled and `count` long, so it needs no Sample.
  data.refused = KeysOf(others);
  SettleDatabase(data.path);
  return data;
}

}  // namespace

const CheckDataSet& ChecksData() {
  static const CheckDataSet data = MakeChecksData();
  return data;
}

const CheckDataSet& BigTableData() {
  static const CheckDataSet data = MakeBigTableData();
  return data;
}

}  // namespace zandrik::bench
