// Every WkTest runs on each backend.
#include "wk_fixture.h"

namespace wk_test {

INSTANTIATE_TEST_SUITE_P(Backends, WkTest, ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace wk_test
