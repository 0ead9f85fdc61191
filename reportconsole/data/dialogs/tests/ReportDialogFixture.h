#pragma once
// The console as the archive and import dialogs see it on the private
// cluster: a system root of its own, the shell stand-in answering questions
// with Yes, and the main window's access object connected to a report
// database.
#include <memory>

#include <gtest/gtest.h>

#include "gui/testing/NextModal.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/tests/ArchiveTestSupport.h"

namespace dialogtest {

using archivetest::ArchiveName;
using reporttest::AuditTestDatabase;

inline ReportDateTime Day(int month, int day) { return ReportDateTime::FromParts(2024, month, day); }

class ReportDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(source_.ok()) << source_.error();
    ASSERT_TRUE(archivetest::AddDays(source_, 5));  // 2024-01-01 .. 05, three events a day
    ConnectFrameTo(source_);
  }

  void ConnectFrameTo(AuditTestDatabase& db) {
    frame_ = std::make_unique<DBManupulation>();
    ASSERT_EQ(db.Connect(*frame_), 1) << frame_->GetLastErrorText();
    shell_.frameDatabase = frame_.get();
    shell_.settings = {AuditTestDatabase::Server(), db.name(), "0", "", "", "0"};
  }

  // An archive database holding the source's events of [from, to).
  void ArchiveSource(const ArchiveName& archive, const ReportDateTime& from, const ReportDateTime& to) {
    CDBManagement management;
    management.SetConnectionFields(AuditTestDatabase::Server(), archive.name(), "", "", 0);
    management.m_windowStart = from;
    management.m_windowEnd = to;
    ASSERT_TRUE(management.ArchiveRecords()) << management.GetLastErrorText();
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase source_{reporttest::Schema::Current, "vdsrc"};
  std::unique_ptr<DBManupulation> frame_;
};

}  // namespace dialogtest
