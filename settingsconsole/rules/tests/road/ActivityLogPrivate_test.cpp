// The activity log names the administrators and what they changed: the
// monitoring-time wizard, started as its program starts and saving a new
// list, leaves FSActDB.db (and any side file SQLite keeps beside it) at most
// 0660 in the group varnel-reports and never readable by others, whatever
// the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "common/ReportsGroup.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizard.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizardSession.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

TEST(AgentFilesArePrivate, TheMonitoringTimeWizardsSaveLeavesTheActivityLogToItsOwnerAndGroup) {
  guitest::App();
  // The group the README's installation makes, for the group check.
  platform::service::testsupport::ThrowawayGroupMembership group;
  const bool haveGroup = ::geteuid() == 0 && group.Add(kReportsGroup, "root").ok();
  gid_t reports = 0;
  ASSERT_EQ(ReportsGroupId(reports), haveGroup);

  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    platform::paths::TestSysRoot root;
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    platform::paths::ScopedUmask umask(mask);

    // What the program's main does, then the person's new list and OK.
    CSettingDBManagement store;
    console::CActivityDBManagement activity;
    std::string error;
    ASSERT_TRUE(timewizard::OpenWizardDatabases(store, activity, error)) << error;
    CMonitoringTimeWizard wizard(store, {});
    wizard.show();
    {
      ScopedMessageBoxAnswers answers;
      QTest::keyClicks(wizard.findChild<QLineEdit*>("id1419"), "Night Watch");
      QTest::mouseClick(wizard.findChild<QPushButton*>("id1337"), Qt::LeftButton);
      ASSERT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
    }
    ASSERT_EQ(wizard.result(), QDialog::Accepted);

    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::paths::DbSettingFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(console::kActivityDbFileName, 0) != 0) continue;
      ++files;
      struct stat st {};
      ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
      const mode_t mode = st.st_mode & 07777;
      EXPECT_EQ(mode & ~mode_t{0660}, 0u) << name << " " << std::oct << mode;
      EXPECT_EQ(mode & 0600, 0600u) << name << " " << std::oct << mode;
      if (haveGroup) {
        EXPECT_EQ(st.st_gid, reports) << name;
      }
    }
    EXPECT_GE(files, 1u);
  }
}

}  // namespace
