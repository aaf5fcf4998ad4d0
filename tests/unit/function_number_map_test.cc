// The cache object's map of function numbers: presence answered rightly through collisions,
// growth, replacement and clearing; numbers of 0 and below never present.
#include "checks/function_number_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zandrik {
namespace {

TEST(FunctionNumberMapTest, HoldsExactlyTheNumbersAboveZeroStored) {
  FunctionNumberMap map;
  EXPECT_FALSE(map.Contains(1));  // empty, no slots yet
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Consecutive numbers, numbers a table size apart (the same slot before any growth), the
  // largest number, and numbers that are never stored.
  for (std::int32_t n : {1, 2, 3, 17, 33, 65, 1 << 20, kMax}) map.InsertOrAssign(n, "x");
  for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()})
    map.InsertOrAssign(n, "never");
  EXPECT_EQ(map.size(), 8u);
  for (std::int32_t n : {1, 2, 3, 17, 33, 65, 1 << 20, kMax}) EXPECT_TRUE(map.Contains(n)) << n;
  for (std::int32_t n : {0, -1, 4, 16, 49, kMax - 1, std::numeric_limits<std::int32_t>::min()})
    EXPECT_FALSE(map.Contains(n)) << n;

  // Many numbers, as a user in thousands of groups: each found, none beside them.
  FunctionNumberMap many;
  many.Reserve(100);  // less than what comes: it still grows
  for (std::int32_t n = 1; n <= 20000; n += 2)
    many.InsertOrAssign(n * 100001, std::to_string(n).c_str());
  EXPECT_EQ(many.size(), 10000u);
  for (std::int32_t n = 1; n <= 20000; ++n) ASSERT_EQ(many.Contains(n * 100001), n % 2 == 1) << n;
  ASSERT_NE(many.Find(3 * 100001), nullptr);
  EXPECT_STREQ(many.Find(3 * 100001)->GetString(), "3");
}

TEST(FunctionNumberMapTest, ALaterNameReplacesTheEarlierAndClearEmptiesIt) {
  FunctionNumberMap map;
  map.InsertOrAssign(7, "first");
  map.InsertOrAssign(7, "second");
  EXPECT_EQ(map.size(), 1u);
  ASSERT_NE(map.Find(7), nullptr);
  EXPECT_STREQ(map.Find(7)->GetString(), "second");

  map.Clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_FALSE(map.Contains(7));
  map.InsertOrAssign(8, "again");
  EXPECT_TRUE(map.Contains(8));
  EXPECT_FALSE(map.Contains(7));
}

}  // namespace
}  // namespace zandrik
