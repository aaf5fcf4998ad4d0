// The base of every test that runs the library's code against the recording fakes: a fresh
// recorder per test, and at the end every handle that a fake made released exactly once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"

namespace zandrik::fakes {

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::Instance().Reset(); }
  void TearDown() override {
    std::vector<std::string> faults = Recorder::Instance().HandleFaults();
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }

  static Script& script() { return Recorder::Instance().script(); }
  static const std::vector<Call>& calls() { return Recorder::Instance().calls(); }
  static std::vector<std::string> functions() { return Recorder::Instance().Functions(); }
  static std::vector<Call> callsOf(std::string_view f) { return Recorder::Instance().CallsOf(f); }
};

// The call that reads the data-source name.
inline Call ReadNameCall() {
  return {"_Xelt_GetProfileString", {kDataSourceSection, kDataSourceKey, "", kSettingsFile}, ""};
}

}  // namespace zandrik::fakes
