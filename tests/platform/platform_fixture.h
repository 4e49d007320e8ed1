// Every platform test starts from a powered-on PC with a fresh manual clock.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/world.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetWorld();
    clock_ = &pc::UseManualClock();
  }
  void TearDown() override {
    pc::ResetWorld();
    pc::UseSystemClock();
  }
  pc::ManualClock* clock_ = nullptr;
};

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  void MakeDir(const std::string& name) const;

 private:
  std::string path_;
};
