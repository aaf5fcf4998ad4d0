// The password file's access list: an entry that lets in anyone but its owner, SYSTEM or the
// Administrators refuses it, and so does a file that has no access list at all.
#include <cstdio>
#include <string>

#include "credentials_fixture.h"
#include "file_state.h"

namespace qirra::db::testing {
namespace {

TEST_F(CredentialsTest, EveryEntryForOthersRefusesThePasswordFile) {
  const std::wstring me = zandrik::testing::CurrentUserSid();
  ASSERT_FALSE(me.empty());
  const struct {
    std::wstring sddl;
    const char* problem;  // empty when the file is read
    bool wineKeepsIt = true;
  } kCases[] = {
      {L"D:P(A;;FA;;;" + me + L")", ""},
      {L"D:P(A;;FR;;;" + me + L")(A;;FA;;;SY)(A;;FA;;;BA)", ""},
      // A denying entry lets no one in.
      {L"D:P(D;;FW;;;WD)(A;;FA;;;" + me + L")", ""},
      {L"D:P(A;;FA;;;" + me + L")(A;;FW;;;BU)", "others than its owner may use it (S-1-5-32-545)",
       false},
      {L"D:P(A;;FA;;;" + me + L")(A;;FR;;;WD)", "(S-1-1-0)"},
      {L"D:NO_ACCESS_CONTROL", "it has no access control list", false},
  };
  DataSource central = Central();
  std::string lost;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.sddl.begin(), c.sddl.end()));
    if (!c.wineKeepsIt && zandrik::testing::UnderWine()) {
      lost.append(" ").append(c.sddl.begin(), c.sddl.end());
      continue;
    }
    std::remove(central.passwordFile.c_str());
    std::string path = dir_.Write("central.pw", "s3cret\n");
    ASSERT_TRUE(zandrik::testing::SetAccessList(path, c.sddl));
    ExpectVerdict(central, c.problem);
  }
  if (!lost.empty()) {
    GTEST_SKIP() << "Wine keeps of an access list only what a file mode can say; not tried:"
                 << lost;
  }
}

}  // namespace
}  // namespace qirra::db::testing
