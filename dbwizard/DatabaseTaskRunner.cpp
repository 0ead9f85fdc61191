#include "dbwizard/DatabaseTaskRunner.h"

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard/WizardInputChecks.h"

DatabaseTaskRunner::DatabaseTaskRunner(CTovikSettingsIntermediate& access, std::string hostName,
                                       ConsoleNotice notify)
    : access_(access), host_(std::move(hostName)), notify_(std::move(notify)) {}

std::string DatabaseTaskRunner::DataFileFor(const std::string& location, const std::string& database) {
  return location.empty() ? std::string() : location + "/" + database + ".mdf";
}

std::string DatabaseTaskRunner::LogFileFor(const std::string& location, const std::string& database) {
  return location.empty() ? std::string() : location + "/" + database + "_log.LDF";
}

void DatabaseTaskRunner::Notify(int wParam) {
  if (notify_) notify_(wParam);
}

TaskOutcome DatabaseTaskRunner::Fail(bool disconnect) {
  TaskOutcome outcome;
  outcome.error = access_.GetLastErrorText();
  if (disconnect) access_.Disconnect();
  return outcome;
}

TaskOutcome DatabaseTaskRunner::Succeed(TaskOutcome outcome) {
  outcome.success = true;
  access_.Disconnect();
  return outcome;
}

TaskOutcome DatabaseTaskRunner::Delete(const ST_DATABASE_SETTINGS& s) {
  // Only the sections that name this very database are about it: the server
  // compared without case, the name exactly (PostgreSQL's names are
  // case-sensitive, so Audit and audit are two databases).
  if (!AuditDbInfoFile::NamesDatabase(s.server, s.database)) {
    if (!access_.DropDatabase(s.server, s.database, s.authentication, s.login, s.password, 0)) {
      return Fail(true);
    }
    return Succeed();
  }
  Notify(kConsoleNoticeDropping);
  if (!access_.DropDatabase(s.server, s.database, s.authentication, s.login, s.password, 1)) {
    return Fail(true);
  }
  TaskOutcome outcome;
  AuditDbInfoFile file(host_);
  if (!file.RemoveDatabase(s.server, s.database)) outcome.notices.push_back(file.GetErrorText());
  Notify(kConsoleNoticeChanged);
  return Succeed(std::move(outcome));
}

TaskOutcome DatabaseTaskRunner::Run(const std::string& task, const ST_DATABASE_SETTINGS& s) {
  if (task == kTaskDelete) return Delete(s);

  ST_DATABASE_TASK job;
  job.server = s.server;
  job.database = s.database;
  job.sqlAuth = s.authentication;
  job.user = s.login;
  job.password = s.password;
  job.dataSize = s.size;
  job.logSize = s.logSize;
  job.dataFile = s.dataLocation;
  job.logFile = s.logLocation;
  job.shrinkMethod = s.shrinkMethod;
  job.shrinkPercentage = s.shrinkPercentage;

  if (task == kTaskShrink) {
    return access_.ShrinkDatabase(job) ? Succeed() : Fail(false);
  }
  if (task == kTaskTruncate) {
    return access_.CheckpointAndTruncateLog(job) ? Succeed() : Fail(false);
  }
  if (task == kTaskCreate) {
    job.dataFile = DataFileFor(s.dataLocation, s.database);
    job.logFile = LogFileFor(s.logLocation, s.database);
    if (!access_.CreateAuditDatabase(job)) return Fail(true);
  } else if (task == kTaskModify) {
    if (!access_.ConnectAuditDatabase(s.server, s.database, s.authentication, s.login, s.password)) {
      return Fail(true);
    }
    if (s.increase == 1 &&
        !access_.ModifyDatabaseSize(s.database, static_cast<int>(WizardInputChecks::DecimalValue(s.size)),
                                    static_cast<int>(WizardInputChecks::DecimalValue(s.logSize)))) {
      return Fail(true);
    }
  } else {
    TaskOutcome unknown;
    unknown.error = "Unknown database task.";
    return unknown;
  }

  TaskOutcome outcome;
  AuditDbInfoFile file(host_);
  const AuditDbConnection connection{s.server, s.database, s.login, s.password,
                                     std::to_string(s.authentication)};
  if (!file.WriteConnection(connection)) outcome.notices.push_back(file.GetErrorText());
  Notify(kConsoleNoticeChanged);
  return Succeed(std::move(outcome));
}
