#pragma once
// Test support: a GoogleTest suite that shares one slapd (SlapdFixture.h)
// with its domains configured in a private system root; every test of the
// suite requires slapd to run.
#include <gtest/gtest.h>

#include "platform/directory/testing/SlapdFixture.h"
#include "platform/paths/TestSysRoot.h"

namespace platform::directory::testing {

class SlapdSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new platform::paths::TestSysRoot();
    slapd_ = new SlapdFixture();
    if (slapd_->ok()) slapd_->ConfigureDomains();
  }
  static void TearDownTestSuite() {
    delete slapd_;
    slapd_ = nullptr;
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(slapd_->ok()) << slapd_->error(); }

  static inline platform::paths::TestSysRoot* root_ = nullptr;
  static inline SlapdFixture* slapd_ = nullptr;
};

}  // namespace platform::directory::testing
