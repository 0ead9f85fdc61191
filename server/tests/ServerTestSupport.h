/*
 * Builds a complete server environment for one test and reads back what the server left in it.
 * SetUp creates the folders, the registry port and the settings database, and then, if a
 * PostgreSQL cluster is available, an audit database and the filer's connection section pointing
 * at it. The name in database_ links the steps: creating, connecting, reading rows and dropping
 * all use it, and empty means there is no audit database. Record builds input for the server,
 * while CountedTexts, StoredRows and SavedFiles turn its output into plain strings to compare.
 */
#pragma once
// Test support for the server: a private system root with the settings
// database, an audit database on the private PostgreSQL cluster and its
// connection settings, records of an event batch, and reads of what the
// server stored and wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/DbSQLite.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"
#include "platform/net/TcpListener.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"
#include "server/SavedBatchStore.h"
#include "server/ServerPaths.h"

namespace server_testing {

namespace fs = std::filesystem;

inline std::string ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls until done() holds; false after `limit`.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // The steady clock keeps the limit right when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Checked only after done() has failed, so the condition is tested at least once, even with a
    // limit of zero.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A port on 127.0.0.1 where nothing listens.
inline uint16_t ClosedPort() {
  // Port 0 lets the system choose a free port. The number is read while the listener still exists;
  // the listener goes when the function returns.
  platform::net::TcpListener l;
  EXPECT_TRUE(l.Listen("127.0.0.1", 0, 1).ok());
  return l.LocalPort();
}

// One spool record: fields 1 to 8 joined by "|", then field 9 and "##".
inline std::string Record(const std::vector<std::string>& fields) {
  std::string text;
  // Missing fields become empty ones, so the eight separators are always there: {"a", "b"} gives
  // "a|b|||||||(null)##".
  for (size_t i = 0; i < 8; ++i) text += (i < fields.size() ? fields[i] : std::string()) + "|";
  text += (fields.size() > 8 ? fields[8] : std::string("(null)")) + "##";
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(text));
  return out;
}

inline std::vector<std::string> CountedTexts(const std::string& bytes) {
  platform::text::ByteReader reader(bytes);
  std::vector<std::string> out;
  while (!reader.AtEnd()) {
    auto text = reader.ReadCountedUtf16(100000);
    // One unreadable text discards those read before it, so damaged bytes can't pass for a shorter
    // valid list. Empty input gives an empty list.
    if (!text) return {"<bad>"};
    out.push_back(platform::text::Utf16ToUtf8(*text));
  }
  return out;
}

// The filer agent of the tests: filer 10.9.8.7 ("filer-one"), agent AGENT01.
inline constexpr const char* kFilerAddress = "10.9.8.7";
inline constexpr const char* kFilerName = "filer-one";
// Must equal the AgentName in the row CreateSettingsDatabase inserts: that row has HostType 1, so
// the filer is known only together with its agent.
inline constexpr const char* kAgentName = "AGENT01";

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<platform::paths::TestSysRoot>();
    for (const char* folder : {"SettingsConsole", "DBSetting", "VarnelZyrNettApps/10987"}) {
      fs::create_directories(root_->path() + "/" + folder);
    }
    // Without this the port would be the default 3000. Port 0 asks the system for a free one, so
    // tests do not compete for a fixed port.
    ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "Agent Communication Port", "0").ok());
    CreateSettingsDatabase();
    // Without a cluster SetUp still succeeds and database_ stays empty. Tests that need PostgreSQL
    // have to check for it themselves.
    if (!pgtest::GetCluster().available) return;
    // Set before the database is created, so TearDown also removes one whose creation failed
    // halfway.
    database_ = pgtest::UniqueDatabaseName("vsrv");
    ASSERT_TRUE(CreateAuditDatabase());
    ASSERT_TRUE(PointAtDatabase(pgtest::GetCluster().SocketServer()));
  }
  void TearDown() override {
    if (!database_.empty()) {
      // IF EXISTS covers a creation that never got that far. FORCE ends sessions that are still
      // connected, which would otherwise make the drop fail.
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
    }
  }

  void CreateSettingsDatabase() {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(server_paths::SettingsDatabasePath()));
    ASSERT_TRUE(db.ExecuteDirect(
        "CREATE TABLE AgentHostsInfo (Host_Name TEXT, HostType INTEGER, AgentName TEXT, ConnectionType INTEGER, "
        "UserName TEXT, AgentPwd TEXT, Extra_Info TEXT)"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO AgentHostsInfo VALUES ('10.9.8.7', 1, 'AGENT01', 0, '', '', '')"));
  }

  // Creates the database that database_ names at the time of the call, so a derived fixture can
  // swap the name to make a second one.
  bool CreateAuditDatabase() {
    CTovikSettingsIntermediate wizard;
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    if (bin == nullptr) return false;
    wizard.SetProgramFolder(bin);
    ST_DATABASE_TASK task;
    task.server = pgtest::GetCluster().SocketServer();
    task.database = database_;
    const bool ok = wizard.CreateAuditDatabase(task);
    EXPECT_TRUE(ok) << wizard.GetLastErrorText();
    return ok;
  }

  // The filer's section of AuditDbInfoFile, Windows authentication.
  bool PointAtDatabase(const std::string& server) {
    AuditDbInfoFile info(kFilerAddress);
    const bool ok = info.WriteConnection({server, database_, "", "", "0"});
    EXPECT_TRUE(ok) << info.GetErrorText();
    return ok;
  }

  // One row per stored event: time, user, event code, path, parent path,
  // rename path, process, client host, host, status, security; in time order.
  std::vector<std::vector<std::string>> StoredRows() {
    OdbcConnection connection;
    EXPECT_TRUE(connection.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")))
        << connection.GetErrorText();
    // Declared after the connection, so it is destroyed first.
    OdbcStatement statement(connection);
    // These are inner joins: an event whose user, path or other id has no row in its table is left
    // out. Events of the same second are ordered by l.num.
    EXPECT_TRUE(statement.Execute(
        "SELECT to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD\"T\"HH24:MI:SS'), u.USER_NAME, l.EVENT_INFO, p.PATH_NAME, "
        "pp.PATH_NAME, l.RENAME_PATH, pr.PROCESS_NAME, c.CLIENTHOST_NAME, h.HOST_NAME, l.EVENT_STS::text, "
        "l.SECURITY_INFO FROM tblVarnelReportLogs l "
        "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
        "JOIN tblVarnelReportPath pp ON pp.PATH_ID = l.PPATH_ID "
        "JOIN tblVarnelReportProcess pr ON pr.PROCESS_ID = l.PROCESS_ID "
        "JOIN tblVarnelReportClientHost c ON c.CLIENTHOST_ID = l.CLIENTHOST_ID "
        "JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID ORDER BY l.LOG_TIME_STAMP, l.num"))
        << statement.GetErrorText();
    std::vector<std::vector<std::string>> rows;
    while (statement.Fetch() == 1) {
      std::vector<std::string> row;
      // Columns count from 1, and 11 must match the select list. A null becomes "<NULL>" to keep
      // it apart from empty text.
      for (int c = 1; c <= 11; ++c) {
        std::optional<std::string> value;
        statement.GetText(c, value);
        row.push_back(value.value_or("<NULL>"));
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Counts joined rows, so an event with a dangling id is not counted.
  size_t StoredCount() { return StoredRows().size(); }

  std::vector<std::string> DbErrorState() { return CountedTexts(ReadFileBytes(server_paths::DbErrorStatePath())); }
  std::string ErrorLog() { return ReadFileBytes(server_paths::ErrorLogPath()); }
  std::vector<std::string> SavedFiles(const std::string& host = kFilerAddress) {
    std::vector<std::string> out;
    const std::string folder = server_paths::SettingsConsoleFolder() + "/" + host;
    std::error_code ec;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().filename() != kLastBatchFileName) out.push_back(entry.path());
    return out;
  }

  std::unique_ptr<platform::paths::TestSysRoot> root_;
  std::string database_;
};

}  // namespace server_testing
