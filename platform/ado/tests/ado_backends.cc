// Every AdoBackendTest runs on each backend.
#include "ado_fixture.h"

namespace qirra::ado::testing {

INSTANTIATE_TEST_SUITE_P(Backends, AdoBackendTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace qirra::ado::testing
