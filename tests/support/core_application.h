// The UI thread of a test without a display: the main thread with a Qt Core application
// object, so thread timers have an event loop to tick on.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

class CoreApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};
