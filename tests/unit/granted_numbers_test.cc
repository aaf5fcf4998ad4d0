#include "checks/granted_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/group_fields.h"

namespace zandrik {
namespace {

// A list longer than the distance the visit reads ahead, so that the records it asks for
// early are still visited, each once, in order, with its own number.
std::vector<GroupInfo> Numbered(int count) {
  std::vector<GroupInfo> groups(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string text = " ";  // leading blanks are read past, as any workflowId's
    text += std::to_string(1000 + i);
    WriteField(groups[static_cast<std::size_t>(i)].workflowId, text);
  }
  return groups;
}

TEST(GrantedNumbersTest, EveryGroupIsVisitedInOrderWithItsNumber) {
  std::vector<GroupInfo> groups = Numbered(40);
  std::vector<std::pair<const GroupInfo*, std::int32_t>> seen;
  EXPECT_FALSE(VisitGrantedNumbers(groups, [&](const GroupInfo& group, std::int32_t number) {
    seen.emplace_back(&group, number);
    return false;
  }));
  ASSERT_EQ(seen.size(), groups.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, &groups[i]);
    EXPECT_EQ(seen[i].second, 1000 + static_cast<std::int32_t>(i));
  }
}

TEST(GrantedNumbersTest, TheVisitStopsAtTheFirstGroupItAccepts) {
  std::vector<GroupInfo> groups = Numbered(40);
  for (std::int32_t wanted : {1000, 1023, 1039}) {
    int visited = 0;
    EXPECT_TRUE(VisitGrantedNumbers(groups, [&](const GroupInfo&, std::int32_t number) {
      ++visited;
      return number == wanted;
    }));
    EXPECT_EQ(visited, wanted - 1000 + 1) << wanted;
  }
  EXPECT_FALSE(VisitGrantedNumbers(GroupList{}, [](const GroupInfo&, std::int32_t) {
    ADD_FAILURE() << "an empty list has nothing to visit";
    return true;
  }));
}

}  // namespace
}  // namespace zandrik
