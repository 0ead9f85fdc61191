// The texts of an alert: full text, SMS text and the description of a
// permission or owner change.
#include "server/AlertText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An item is account|change|access mask|inheritance flags. In the plain two-digit changes the
// first digit is 1 for allow and 0 for deny, the second 1 for added and 0 for removed. Inheritance
// flags add up: 1 files, 2 subfolders, 8 not the folder itself, so 11 reads "Subfolders and files
// only".
TEST(FormatAceChangeTest, RightsChangesAndScopes) {
  // Traced for "bob|10|1179785|0": 10 is an allow entry removed, 1179785 is 0x120089, whose single
  // rights are listed beside "Generic Read", and 0 means no inheritance. The kind alters wording:
  // mask 1 is "List Directory" for a folder but "Read Data" for a file. Missing or unknown parts
  // stay empty while their separating spaces remain.
  struct Case {
    const char* item;
    const char* kind;
    const char* expected;
  } cases[] = {
      {"\\DOM\\alice|11|2032127|3", "Folder ",
       "DOM\\alice  Allow(Added)  Full Control  This folder, subfolders and files\n"},
      {"bob|10|1179785|0", "File ",
       "bob  Allow(Removed)  Read Data,Read Extended Attributes,Read Attribute,Generic Read,Read Control,Synchronize  "
       "This Object only\n"},
      {"bob|01NEW|1|0", "Folder ", "bob  Added User - Deny  List Directory  This folder only\n"},
      {"bob|00OW|65536|11", "Folder ", "bob  Removed  - Onto  Modify  Subfolders and files only\n"},
      {"bob|XX|0|10", "Folder ", "bob      Subfolders only\n"},
      {"bob|REM1|99999999999|9", "File ",
       "bob  User Removed - Allow  Full Control  Files only\n"},  // beyond int32: the largest value
      {"bob|00|1048576|1", "Folder ", "bob  Deny(Removed)  Synchronize  This folder and files\n"},
      {"bob|01|2|2", "Folder ", "bob  Deny(Added)  Add File  This folder and subfolders\n"},
      {"bob", "File ", "bob      This Object only\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAceChange(c.item, c.kind), c.expected) << c.item;
}

TEST(FormatSecurityChangeTest, ItemsOwnersAndEmpty) {
  // A comma separates items, and each item ends in its own newline.
  EXPECT_EQ(FormatSecurityChange("a|11|1|0,b|10|2|0", "Folder "),
            "a  Allow(Added)  List Directory  This folder only\nb  Allow(Removed)  Add File  This folder only\n");
  // The *O* mark selects the owner form, which has no trailing newline.
  EXPECT_EQ(FormatSecurityChange("DOM\\old|*O*|DOM\\new", "File "),
            "Owner Before Change:DOM\\old  Owner After Change:DOM\\new");
  EXPECT_EQ(FormatSecurityChange("(null)", "File "), "");
  EXPECT_EQ(FormatSecurityChange("", "File "), "");
  // A text without a "," after its first character is one item.
  EXPECT_EQ(FormatSecurityChange(",a|11|1|0", "File "), ",a  Allow(Added)  Read Data  This Object only\n");
}

// Only the event text and security information vary, since they decide whether a security part
// appears.
ST_ALERT_JOB Job(const std::string& eventText, const std::string& security) {
  ST_ALERT_JOB job;
  job.fileServer = "FS1";
  job.user = "DOM\\alice";
  job.process = "explorer.exe";
  job.path = "C:\\data\\finance";
  job.eventText = eventText;
  job.time = "'2024-03-05T14:07:09'";
  job.clientHost = "WS7";
  job.securityInfo = security;
  job.folderFlag = 1;
  return job;
}

TEST(ComposeAlertTextTest, FullAndShortTexts) {
  const ST_ALERT_JOB job = Job("Folder Security Change (Permissions) (Allowed)", "bob|11|2032127|3");
  // The name is the last part of the path, and the "T" of the time becomes a space while its
  // quotes stay.
  EXPECT_EQ(ComposeAlertText(job, "Watch finance"),
            "Rule Name: Watch finance\n"
            "Who changed: DOM\\alice\n"
            "File Server: FS1\n"
            "File/Folder: finance\n"
            "What changed: Folder Security Change (Permissions) (Allowed)\n"
            "Process Name: explorer.exe\n"
            "Path: C:\\data\\finance\n"
            "Where(Workstation): WS7\n"
            "When changed: '2024-03-05 14:07:09'\n"
            "Security changed: bob  Allow(Added)  Full Control  This folder, subfolders and files\n");
  // The SMS text stops after the event and has two spaces before it, unlike the full text.
  EXPECT_EQ(ComposeSmsText(job, "Watch finance"),
            "Rule Name: Watch finance\n"
            "Who changed: DOM\\alice\n"
            "File Server: FS1\n"
            "File/Folder: finance\n"
            "What changed:  Folder Security Change (Permissions) (Allowed)\n");
}

TEST(ComposeAlertTextTest, SecurityPartOnlyForNonAuditingSecurityEvents) {
  for (const char* event : {"Folder Security Change (Auditing) (Allowed)", "Folder Delete (Denied)"}) {
    // Both jobs carry a valid permission item, so only the event text can suppress the part.
    const std::string text = ComposeAlertText(Job(event, "bob|11|1|0"), "");
    EXPECT_EQ(text.find("Security changed: "), std::string::npos) << event;
    // 36 is the length of the whole last line: 14 for the label, 21 for the quoted time, 1 for the
    // newline.
    EXPECT_EQ(text.substr(text.size() - 36), "When changed: '2024-03-05 14:07:09'\n");
  }
  // "(null)" security information gives an empty part.
  const std::string text = ComposeAlertText(Job("File Security Change (Owner) (Allowed)", "(null)"), "");
  // The label is 18 characters with its final space, and no newline follows it.
  EXPECT_EQ(text.substr(text.size() - 18), "Security changed: ");
}

}  // namespace
