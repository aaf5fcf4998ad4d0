/*
 * Checks that the module path defaults to the running test program, that a scope replaces it for
 * the calling thread until the scope ends, and that a _com_error keeps its code and turns it into
 * text.
 */
#include "qirra/module.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qirra/comerror.h"

TEST(Module, DefaultIsTheExecutable) {
  CString name = AfxGetModuleFileName();
  ASSERT_FALSE(name.IsEmpty());
  EXPECT_NE(std::string(name.GetString()).find("afx_tests"), std::string::npos);
}

TEST(Module, OverrideBelongsToOneThreadAndHasNoLengthLimit) {
  // The path comes to 1 + 600 + 5 = 606 characters, well past the 260 of Windows' MAX_PATH.
  std::string longName = "/" + std::string(600, 'd') + "/host";
  {
    AfxModuleFileNameScope scope(longName.c_str());
    EXPECT_EQ(AfxGetModuleFileName(), longName.c_str());
    std::thread other([] {
      EXPECT_NE(std::string(AfxGetModuleFileName().GetString()).find("afx_tests"),
                std::string::npos);
    });
    other.join();
  }
  EXPECT_NE(std::string(AfxGetModuleFileName().GetString()).find("afx_tests"), std::string::npos);
}

TEST(ComError, CarriesItsCode) {
  try {
    throw _com_error(E_POINTER);
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_STREQ(e.ErrorMessage(), "Invalid pointer");
  }
  EXPECT_STREQ(_com_error(QIRRA_HRESULT(0x80001234u)).ErrorMessage(), "Unknown error 0x80001234");
}
