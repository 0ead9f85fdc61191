/*
 * Checks how the database connection of each file server is kept in one ini file, with a section
 * per server that holds time-outs, address, login and a scrambled password. Tests declare a
 * TestSysRoot before they touch a path and expect to find no file at first. They write through
 * AuditDbInfoFile, then check the result through its readers and, where the stored form matters,
 * through CIniFile, stat or the raw bytes. The two ways to write differ: WriteConnection sets both
 * time-outs to 60, WriteAuditDbInfo leaves them alone.
 */
#include "auditdb/AuditDbInfoFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace {

// Reads in binary mode, NUL bytes included, so a search also sees UTF-16 text. A file that can't
// be opened gives an empty string, in which no search finds anything; callers therefore check with
// stat first that it exists.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The braces fill the fields by position: server, database, user, password, authentication.
AuditDbConnection Conn(const std::string& server, const std::string& db, const std::string& pw = "S3cret!pw") {
  return AuditDbConnection{server, db, "auditor", pw, "1"};
}

TEST(AuditDbInfoFileTest, ConnectionIsWrittenScrambledPrivateAndReadBack) {
  platform::paths::TestSysRoot root;
  AuditDbInfoFile file("FILER1");
  // Values other than 60, so that the check further down can tell whether WriteConnection replaced
  // them.
  ASSERT_TRUE(file.WriteTimeouts("15", "25")) << file.GetErrorText();
  ASSERT_TRUE(file.WriteConnection(Conn("db:5432", "Audit")));

  struct stat st {};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = FileBytes(AuditDbInfoFile::Path());
  EXPECT_EQ(bytes.find("S3cret"), std::string::npos);
  // The length 5 is needed because a string built from a bare literal would end at the first NUL.
  // The bytes are S, NUL, 3, NUL, c; each octal escape takes three digits, which leaves the 3 as a
  // character.
  EXPECT_EQ(bytes.find(std::string("S\0003\000c", 5)), std::string::npos);  // nor as UTF-16

  AuditDbConnection read;
  ASSERT_TRUE(file.ReadConnection(read));
  EXPECT_EQ(read.server, "db:5432");
  EXPECT_EQ(read.database, "Audit");
  EXPECT_EQ(read.user, "auditor");
  EXPECT_EQ(read.password, "S3cret!pw");
  EXPECT_EQ(read.authentication, "1");
  std::string connection, query;
  ASSERT_TRUE(file.ReadTimeouts(connection, query));
  EXPECT_EQ(connection, "60");  // Finish writes both time-outs anew
  EXPECT_EQ(query, "60");

  CIniFile ini(AuditDbInfoFile::Path(), true);
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  ini.FindSection("FILER1")->GetKeyList(keys);
  std::vector<std::string> names;
  for (auto* key : keys) names.push_back(key->GetName());
  // Keys of a new section follow the order they were added in.
  EXPECT_EQ(names, (std::vector<std::string>{"Connection Timeout", "Query Timeout", "AUDIT_ServerName",
                                             "AUDIT_DbName", "AUDIT_UserName", "AUDIT_Password",
                                             "AUDIT_Authentication"}));
}

TEST(AuditDbInfoFileTest, SectionsOfOtherFileServersAreSeparate) {
  platform::paths::TestSysRoot root;
  AuditDbConnection read;
  EXPECT_FALSE(AuditDbInfoFile("FILER1").ReadStoredConnection(read));  // no file yet
  EXPECT_FALSE(std::filesystem::exists(AuditDbInfoFile::Path()));      // a read creates nothing

  // An empty file server name gets a section of its own, which must not answer for FILER1 below.
  ASSERT_TRUE(AuditDbInfoFile("").WriteConnection(Conn("db", "Unnamed")));
  ASSERT_TRUE(AuditDbInfoFile("FILER2").WriteConnection(Conn("db", "Second")));

  AuditDbInfoFile other("FILER1");
  EXPECT_FALSE(other.ReadConnection(read));
  std::string c, q;
  EXPECT_FALSE(other.ReadTimeouts(c, q));
  // Once the file exists, ReadStoredConnection succeeds even without a section for this server,
  // and blanks the fields. ReadConnection reports the same case as a failure.
  read.server = "left over";
  EXPECT_TRUE(other.ReadStoredConnection(read));
  EXPECT_TRUE(read.server.empty());
  EXPECT_TRUE(read.password.empty());

  ASSERT_TRUE(AuditDbInfoFile("").ReadConnection(read));
  EXPECT_EQ(read.database, "Unnamed");
  ASSERT_TRUE(AuditDbInfoFile("filer2").ReadConnection(read));  // names ignore case
  EXPECT_EQ(read.database, "Second");
}

TEST(AuditDbInfoFileTest, APasswordTheScramblingCannotCarryIsRefused) {
  platform::paths::TestSysRoot root;
  AuditDbInfoFile file("FILER1");
  EXPECT_FALSE(file.WriteConnection(Conn("db", "Audit", "pässword")));
  EXPECT_FALSE(file.GetErrorText().empty());
  // The refusal comes before anything is written, so not even an empty file appears.
  EXPECT_FALSE(std::filesystem::exists(AuditDbInfoFile::Path()));
}

TEST(AuditDbInfoFileTest, DroppingADatabaseRemovesExactlyTheSectionsNamingIt) {
  platform::paths::TestSysRoot root;
  ASSERT_TRUE(AuditDbInfoFile("A").WriteConnection(Conn("DbHost:5432", "Audit")));
  ASSERT_TRUE(AuditDbInfoFile("B").WriteConnection(Conn("dbhost:5432", "Audit")));
  ASSERT_TRUE(AuditDbInfoFile("C").WriteConnection(Conn("dbhost:5432", "audit")));  // another database
  ASSERT_TRUE(AuditDbInfoFile("D").WriteConnection(Conn("otherhost", "Audit")));    // another server

  using Hosts = std::vector<std::string>;
  // The server matches without regard to case, the database name only exactly. "DBHOST:5432" with
  // "Audit" finds A and B, but not C, whose database is "audit". The port is part of the server
  // text, so plain "dbhost" finds nothing.
  EXPECT_EQ(AuditDbInfoFile::FileServersUsing("DBHOST:5432", "Audit"), (Hosts{"A", "B"}));
  EXPECT_EQ(AuditDbInfoFile::FileServersUsing("dbhost:5432", "audit"), (Hosts{"C"}));
  EXPECT_EQ(AuditDbInfoFile::FileServersUsing("dbhost:5432", "AUDIT"), Hosts{});
  EXPECT_EQ(AuditDbInfoFile::FileServersUsing("dbhost", "Audit"), Hosts{});

  AuditDbInfoFile dropper("A");
  // The object was made for A, yet B goes too: sections are picked by the database they name, not
  // by the file server of the object.
  ASSERT_TRUE(dropper.RemoveDatabase("DBHOST:5432", "Audit")) << dropper.GetErrorText();
  CIniFile ini(AuditDbInfoFile::Path(), true);
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  std::vector<std::string> left;
  for (auto* s : sections) left.push_back(s->GetName());
  EXPECT_EQ(left, (std::vector<std::string>{"C", "D"}));
  ini.Close();
  struct stat st {};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  // The file has been written again without the two sections and must have kept its private mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(dropper.RemoveDatabase("dbhost:5432", "audit"));
  ASSERT_TRUE(dropper.RemoveDatabase("otherhost", "Audit"));
  // Removing the last section removes the file as well, and a further call without a file still
  // succeeds.
  EXPECT_FALSE(std::filesystem::exists(AuditDbInfoFile::Path()));
  EXPECT_TRUE(dropper.RemoveDatabase("otherhost", "Audit"));  // nothing left to do
  EXPECT_EQ(AuditDbInfoFile::FileServersUsing("otherhost", "Audit"), Hosts{});
}

TEST(AuditDbInfoFileTest, ServersAndWizardHostAreReadFromTheirFiles) {
  platform::paths::TestSysRoot root;
  EXPECT_EQ(AuditDbInfoFile::ReadDbWizardHost(), "");
  ASSERT_TRUE(AuditDbInfoFile("A").WriteConnection(Conn("db1", "X")));
  ASSERT_TRUE(AuditDbInfoFile("B").WriteConnection(Conn("DB1", "Y")));
  ASSERT_TRUE(AuditDbInfoFile("C").WriteConnection(Conn("/tmp/s:5432", "Z")));
  // "db1" and "DB1" count as one server, listed in the spelling and at the place of its first
  // appearance.
  EXPECT_EQ(AuditDbInfoFile::ListServers(), (std::vector<std::string>{"db1", "/tmp/s:5432"}));

  {
    // The wizard host has its own ini file; the block ends the life of this object before the name
    // is read back.
    CIniFile host(AuditDbInfoFile::HostFilePath(), false);
    host.SetKeyValue("HOST", "NAME", "FILER9");
    ASSERT_TRUE(host.Save().ok());
  }
  EXPECT_EQ(AuditDbInfoFile::ReadDbWizardHost(), "FILER9");
}

}  // namespace

TEST(AuditDbInfoFileTest, FiveKeyWriteKeepsTheTimeouts) {
  platform::paths::TestSysRoot root;
  AuditDbInfoFile file("FILER1");
  ASSERT_TRUE(file.WriteTimeouts("15", "25")) << file.GetErrorText();
  // Writes the five connection keys into a section that already has time-outs, which must come
  // back below as 15 and 25.
  ASSERT_TRUE(file.WriteAuditDbInfo(AuditDbConnection{"db:5432", "Audit", "", "", "0"}));
  ASSERT_TRUE(AuditDbInfoFile("NEW").WriteAuditDbInfo(Conn("db", "Other")));

  std::string connection, query;
  ASSERT_TRUE(file.ReadTimeouts(connection, query));
  EXPECT_EQ(connection, "15");
  EXPECT_EQ(query, "25");
  AuditDbConnection read;
  ASSERT_TRUE(file.ReadConnection(read));
  EXPECT_EQ(read.server, "db:5432");
  EXPECT_EQ(read.authentication, "0");
  // A new section gets no time-outs at all.
  CIniFile ini(AuditDbInfoFile::Path(), true);
  EXPECT_EQ(ini.FindSection("NEW")->FindKey("Connection Timeout"), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(AuditDbInfoFile::Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileBytes(AuditDbInfoFile::Path()).find("S3cret"), std::string::npos);
}
