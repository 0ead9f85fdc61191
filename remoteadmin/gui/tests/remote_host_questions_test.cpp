// The host-key question asked from a worker, as the SSH layer asks it while
// a console's worker connects: shown on the GUI thread while the worker
// waits, and refused without a box when the GUI thread is joining that
// worker (it would never come to show it).
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/ssh/HostKeys.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/gui/RemoteHostQuestions.h"

namespace {

constexpr const char* kType = "ssh-ed25519";
constexpr const char* kKey = "AAAAC3NzaC1lZDI1NTE5AAAAIGs+RbQ6pKXwb8B+qIHodBYKdznj2pNctmEpVhkMsxkD";

class RemoteHostQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    InstallRemoteHostQuestions(LoginDialogResource{});
  }

  // The decision for the test key of "agent2", taken on a worker.
  std::thread CheckOnWorker(platform::Result& result) {
    return std::thread([this, &result] {
      started_ = true;
      result = platform::ssh::CheckHostKey(knownHosts_, "agent2", kType, kKey);
    });
  }

  platform::paths::TestSysRoot root_;
  std::string knownHosts_ = root_.path() + "/known_hosts";
  std::atomic<bool> started_{false};

  bool Kept() const {
    std::string stored;
    return std::filesystem::exists(knownHosts_) &&
           platform::ssh::LookUpHostKey(knownHosts_, "agent2", kType, kKey, stored) == platform::ssh::KeyStatus::kKnown;
  }
};

TEST_F(RemoteHostQuestionsTest, AWorkersHostKeyQuestionIsShownOnTheGuiThreadAndYesKeepsTheKey) {
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  platform::Result result = platform::Result::Fail("not decided");
  std::thread worker = CheckOnWorker(result);
  QTRY_VERIFY_WITH_TIMEOUT(boxes.shown().size() == 1, 20000);
  worker.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_NE(boxes.shown()[0].text.indexOf(QString::fromStdString(platform::ssh::FingerprintOf(kType, kKey))), -1)
      << boxes.shown()[0].text.toStdString();
  EXPECT_TRUE(Kept());
}

TEST_F(RemoteHostQuestionsTest, AQuestionOfAWorkerTheGuiThreadJoinsIsRefusedWithoutABox) {
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  platform::Result result = platform::Result::Ok();
  std::thread worker = CheckOnWorker(result);
  while (!started_) std::this_thread::yield();
  // Most often the question is on its way to the GUI thread by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  JoinRefusingQuestions(worker);  // returns: the worker was not left waiting
  EXPECT_FALSE(result);
  QTest::qWait(100);  // the withdrawn question, served late, shows nothing
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(Kept());
}

// Joining one worker refuses only that worker's questions: another worker's
// question waits and is shown once the join is over.
TEST_F(RemoteHostQuestionsTest, AnotherWorkersQuestionWaitsOutAJoinAndIsShown) {
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  platform::Result result = platform::Result::Fail("not decided");
  std::thread asking = CheckOnWorker(result);
  while (!started_) std::this_thread::yield();
  std::thread busy([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
  JoinRefusingQuestions(busy);
  QTRY_VERIFY_WITH_TIMEOUT(boxes.shown().size() == 1, 20000);
  asking.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(Kept());
}

}  // namespace
