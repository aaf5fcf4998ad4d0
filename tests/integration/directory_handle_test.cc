// _ZandrikInitGruObj on the real platform: the handle it returns works and is independent.
#include <gtest/gtest.h>

#include "integration_test.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

// Handles from _ZandrikInitGruObj are used directly to read a user's groups, which shows that they
// reach the configured data source and do not depend on one another. The caller owns each handle
// and ends it with _wkDeleteGroupUserObj.
class DirectoryHandleTest : public IntegrationTest {};

TEST_P(DirectoryHandleTest, HandleIsBoundToTheConfiguredDataSource) {
  std::string code = world().AddGroup("Print", "1200007", 4);
  ASSERT_TRUE(world().Grant(7, code));

  CGroupUserObj* handle = _ZandrikInitGruObj();
  ASSERT_NE(handle, nullptr);
  GroupInfo* list = nullptr;
  // Fatal on purpose: list[0] may be read only once a group was returned.
  ASSERT_EQ(_wkGetOneUserGroups(handle, 7, 3, &list, 1), 1);
  EXPECT_STREQ(list[0].workflowId, "1200007");
  _wkDeleteGroupUserObj(handle);
}

TEST_P(DirectoryHandleTest, HandlesAreIndependent) {
  ASSERT_TRUE(world().Grant(7, world().AddGroup("Print", "1200007", 4)));
  CGroupUserObj* first = _ZandrikInitGruObj();
  CGroupUserObj* second = _ZandrikInitGruObj();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The first handle goes before the second is used, so any state they shared would make the next
  // read fail.
  _wkDeleteGroupUserObj(first);
  GroupInfo* list = nullptr;
  EXPECT_EQ(_wkGetOneUserGroups(second, 7, 3, &list, 1), 1);
  EXPECT_EQ(_ZandrikFunIsExist(7, "x", "1"), 0) << "a check makes and releases its own handle";
  EXPECT_EQ(_wkGetOneUserGroups(second, 7, 3, &list, 1), 1);
  _wkDeleteGroupUserObj(second);
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(DirectoryHandleTest);
ZANDRIK_INSTANTIATE_THROUGH_POOLER(DirectoryHandleTest);

}  // namespace
}  // namespace zandrik::testing
