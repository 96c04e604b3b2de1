// A runtime with its output and error reports captured, for host-interface tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mox.h"

// Every byte of a value, zero bytes included.
inline std::string Bytes(const MoxValue* value) {
  return std::string(MoxValue::Data(value), MoxValue::Length(value));
}

struct CapturedRun {
  std::string output;
  std::vector<std::pair<uint32_t, std::string>> errors;  // position, message
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = MoxRuntime::Create();
    ASSERT_TRUE(runtime);
    MoxRuntime::SetHostData(rt(), &captured);
    MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_WRITE, CaptureWrite);
    MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_ERROR_REPORT, CaptureError);
  }

  MoxRuntime* rt() { return runtime.get(); }

  // Evaluates at function level and returns the result's text.
  std::string Eval(const std::string& code) {
    MoxValuePtr result =
        MoxRuntime::Evaluate(rt(), code.data(), static_cast<uint32_t>(code.size()), 1);
    EXPECT_TRUE(result);
    return std::string(MoxValue::Data(result.get()), MoxValue::Length(result.get()));
  }

  static CapturedRun& Captured(MoxRuntime* runtime) {
    return *static_cast<CapturedRun*>(MoxRuntime::GetHostData(runtime));
  }
  static void CaptureWrite(MoxRuntime* runtime, const char* text) {
    Captured(runtime).output += text;
  }
  static void CaptureError(MoxRuntime* runtime, uint32_t position, const char* message) {
    Captured(runtime).errors.emplace_back(position, message);
  }

  MoxRuntimePtr runtime;
  CapturedRun captured;
};

inline MoxValuePtr Text(std::string_view text) {
  return MoxValue::FromText(text);
}
