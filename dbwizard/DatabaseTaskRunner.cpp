/*
 * Carries out the wizard's tasks on one shared access object and turns each result into a
 * TaskOutcome. Run sends a delete down its own path; for the other tasks it fills a job record.
 * Create and modify then store the connection in AuditDbInfoFile and notify the console, while
 * shrink and truncate end with the database work. CheckDelete looks at the database without
 * changing it, so that the page can ask before Run drops it; Delete looks again, since sessions
 * may have come in between.
 */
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

// The error text is copied before the disconnect, so that nothing the disconnect does to the
// access object can replace it.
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

namespace {

// The result -1 stands for a failed query, an empty result, and text that is no number or too
// large, on which stoll throws. Callers can thus tell an unknown count from a true 0.
long long CountOf(CTovikSettingsIntermediate& access, const std::string& sql) {
  std::vector<std::string> values;
  if (!access.GetColumnValues(sql, values) || values.empty()) return -1;
  try {
    return std::stoll(values[0]);
  } catch (...) {
    return -1;
  }
}

std::string Grouped(long long n) {
  std::string digits = std::to_string(n);
  // Works from the right, so an inserted comma does not move the places still to be done: 1234567
  // gets one at 4, then at 1, giving 1,234,567. With three digits, at starts at 0 and nothing is
  // inserted.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

bool DatabaseTaskRunner::LookAt(const ST_DATABASE_SETTINGS& s, long long& sessions, long long* events,
                                std::string& error) {
  if (!access_.ConnectToDatabase(s.server, s.database, s.authentication, s.login, s.password)) {
    error = access_.GetLastErrorText();
    access_.Disconnect();
    return false;
  }
  // Programs' sessions other than ours (every role sees which database they
  // are on); the server's own workers there do not keep a drop from going.
  sessions = CountOf(access_,
                     "SELECT count(*) FROM pg_catalog.pg_stat_activity "
                     "WHERE datname = current_database() AND pid <> pg_catalog.pg_backend_pid() "
                     "AND backend_type = 'client backend'");
  if (events != nullptr) *events = CountOf(access_, "SELECT count(*) FROM tblVarnelReportLogs");
  // Closed before the counts are judged, so neither way out leaves this connection on the
  // database; PostgreSQL refuses to drop one that is in use.
  access_.Disconnect();
  // A failed session count ends the look, since a drop must know that it is alone. A failed event
  // count just stays -1, which ConfirmText words as an unknown number.
  if (sessions < 0) {
    error = "The sessions on the database \"" + s.database + "\" cannot be counted.";
    return false;
  }
  return true;
}

std::string DatabaseTaskRunner::InUseText(const std::string& database, long long sessions) {
  return "The database \"" + database + "\" is in use: " + std::to_string(sessions) +
         (sessions == 1 ? " other connection is" : " other connections are") +
         " open on it (the central server, a console or another program). It was not deleted. Close them, or "
         "stop the central server, and try again.";
}

std::string DatabaseTaskRunner::ConfirmText(const ST_DATABASE_SETTINGS& s, const std::vector<std::string>& hosts,
                                            long long events) {
  std::string names;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (i > 0) names += i + 1 == hosts.size() ? " and " : ", ";
    names += hosts[i].empty() ? std::string("(the unnamed section)") : hosts[i];
  }
  const std::string held = events < 0 ? std::string("an unknown number of") : Grouped(events);
  return "The database \"" + s.database + "\" on " + s.server + " is the audit database of the file server" +
         (hosts.size() == 1 ? " " : "s ") + names + ". It holds " + held + (events == 1 ? " event" : " events") +
         ", which are lost with it.\n\nThe audit database settings of " +
         (hosts.size() == 1 ? "this file server are" : "these file servers are") +
         " removed from VarnelZyrAuditDBInfo.ini: the central server stores no events for " +
         (hosts.size() == 1 ? "it" : "them") +
         " until an audit database is configured again (Create or Modify).\n\nDelete the database?";
}

DeleteCheck DatabaseTaskRunner::CheckDelete(const ST_DATABASE_SETTINGS& s) {
  DeleteCheck check;
  long long sessions = 0;
  if (!LookAt(s, sessions, &check.events, check.error)) return check;
  if (sessions > 0) {
    check.error = InUseText(s.database, sessions);
    return check;
  }
  // The drop is allowed from here on; a question left empty means that no file server's section
  // names the database and nothing needs a Yes.
  check.ok = true;
  check.fileServers = AuditDbInfoFile::FileServersUsing(s.server, s.database);
  if (!check.fileServers.empty()) check.question = ConfirmText(s, check.fileServers, check.events);
  return check;
}

TaskOutcome DatabaseTaskRunner::Delete(const ST_DATABASE_SETTINGS& s) {
  // Asked again just before the drop: the server itself would wait for the
  // others and then answer with its own text.
  {
    long long sessions = 0;
    TaskOutcome refused;
    // LookAt has already set the error and disconnected, so both refusals return directly instead
    // of through Fail, which would answer with the access object's text.
    if (!LookAt(s, sessions, nullptr, refused.error)) return refused;
    if (sessions > 0) {
      refused.error = InUseText(s.database, sessions);
      return refused;
    }
  }
  // Only the sections that name this very database are about it: the server
  // compared without case, the name exactly (PostgreSQL's names are
  // case-sensitive, so Audit and audit are two databases).
  if (AuditDbInfoFile::FileServersUsing(s.server, s.database).empty()) {
    if (!access_.DropDatabase(s.server, s.database, s.authentication, s.login, s.password, 0)) {
      return Fail(true);
    }
    return Succeed();
  }
  // The console hears of the drop before it starts, but the sections are removed after it has
  // succeeded, so a failed drop leaves the settings in the file.
  Notify(kConsoleNoticeDropping);
  if (!access_.DropDatabase(s.server, s.database, s.authentication, s.login, s.password, 1)) {
    return Fail(true);
  }
  TaskOutcome outcome;
  AuditDbInfoFile file(host_);
  // The database is already gone here, so a file that cannot be rewritten becomes a notice and the
  // task still counts as done.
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
  // Just the folders so far; create replaces both with full file names below.
  job.dataFile = s.dataLocation;
  job.logFile = s.logLocation;
  job.shrinkMethod = s.shrinkMethod;
  job.shrinkPercentage = s.shrinkPercentage;

  // Shrink and truncate leave the server, name and login as they were, so the connection file is
  // not rewritten and the console is not notified.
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
    // With increase at 0 no size is changed, and modify goes straight on to record the connection.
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
