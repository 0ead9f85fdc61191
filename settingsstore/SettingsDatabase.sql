-- The settings database as it is installed: every table in the order the
-- programs list them, then the built-in rows.
--
-- Layout rules this file keeps (tools read it line by line):
--   * each table starts with a line  CREATE TABLE <name> (  and ends with  );
--   * one column per line in between: <name> <INTEGER|TEXT>[,]
--   * column order is part of the format: readers take columns by position
--     and writers insert whole rows positionally;
--   * ids, codes and states are INTEGER; no AUTOINCREMENT, keys or NULLs;
--   * at most 14 columns per table, table names under 100 characters.
PRAGMA encoding = "UTF-16le";

CREATE TABLE HostsList (
  Host_Name TEXT,
  Doamain_Name TEXT,
  Installed_Status INTEGER,
  Audit_Status INTEGER,
  Logon_Name TEXT,
  Logon_Password TEXT,
  Last_Update TEXT
);

CREATE TABLE Settings_FileNameList (
  List_Name TEXT,
  Description TEXT,
  File_Name_ID INTEGER
);

CREATE TABLE Settings_Files (
  File_Name_ID INTEGER,
  File_Names TEXT
);

CREATE TABLE Settings_FileTypeList (
  List_Name TEXT,
  Description TEXT,
  File_Type_ID INTEGER
);

CREATE TABLE Settings_FileTypes (
  File_Type_ID INTEGER,
  File_Types TEXT
);

CREATE TABLE Settings_ProcessList (
  List_Name TEXT,
  Description TEXT,
  Process_ID INTEGER
);

CREATE TABLE Settings_Processes (
  Process_ID INTEGER,
  Processes TEXT
);

CREATE TABLE Settings_DriveList (
  List_Name TEXT,
  Description TEXT,
  Drive_List_ID INTEGER
);

CREATE TABLE Settings_Drives (
  Drive_List_ID INTEGER,
  Drives_Name TEXT
);

CREATE TABLE Settings_DirectoryList (
  List_Name TEXT,
  Description TEXT,
  Directory_List_ID INTEGER
);

CREATE TABLE Settings_Directories (
  Directory_List_ID INTEGER,
  Directory_Name TEXT
);

CREATE TABLE Settings_EventList (
  List_Name TEXT,
  Description TEXT,
  Event_List_ID INTEGER
);

CREATE TABLE Settings_FileEvents (
  Event_List_ID INTEGER,
  File_Events_Name TEXT
);

CREATE TABLE Settings_FolderEvents (
  Event_List_ID INTEGER,
  Folder_Events_Name TEXT
);

CREATE TABLE Settings_PolicyManagement (
  Policy_Name TEXT,
  Description TEXT,
  Policy_ID INTEGER
);

CREATE TABLE Settings_Rules (
  Policy_ID INTEGER,
  Rule_Name TEXT,
  File_Type_List TEXT,
  File_Name_List TEXT,
  Process_List TEXT,
  Monitoring_Time_List TEXT,
  Driver_List TEXT,
  Directory_List TEXT,
  Event_List TEXT,
  Priority_ID INTEGER
);

CREATE TABLE Settings_AttributeStatus (
  Policy_Name TEXT,
  Rule_Name TEXT,
  Type_Name TEXT,
  Status TEXT,
  List_Type INTEGER
);

CREATE TABLE Settings_RuleList (
  Rule_ID INTEGER,
  Rule_Name TEXT,
  File_Type_List TEXT,
  File_Name_List TEXT,
  Process_List TEXT,
  Monitoring_Time_List TEXT,
  Driver_List TEXT,
  Directory_List TEXT,
  Event_List TEXT
);

CREATE TABLE Settings_UserGroup (
  Group_Name TEXT,
  Policy_ID INTEGER,
  Description TEXT,
  Group_ID INTEGER
);

CREATE TABLE Settings_UserNames (
  Group_ID INTEGER,
  User_Name TEXT,
  Domain_Name TEXT,
  User_Type TEXT
);

CREATE TABLE Settings_UsersList (
  User_Name TEXT,
  Domain_Name TEXT,
  Group_ID INTEGER,
  Policy_ID INTEGER,
  User_Type TEXT
);

CREATE TABLE Settings_MonitoringTimeList (
  List_Name TEXT,
  Description TEXT,
  Type TEXT,
  Start_Time TEXT,
  End_Time TEXT,
  Weekly_Week_Details TEXT,
  Month_Details TEXT,
  Month_Type TEXT,
  Month_Set_Day TEXT,
  Month_Set_Week_Day TEXT,
  One_Time_Date TEXT,
  MonitoringTime_ID INTEGER
);

CREATE TABLE Settings_RulesManagement (
  Rule_Name TEXT,
  Host_Name TEXT,
  Identities INTEGER,
  Assign_Policy_Type INTEGER,
  Rule_Status INTEGER,
  Alert_Status INTEGER,
  Query_Name TEXT,
  Through_Email INTEGER,
  Through_NW INTEGER,
  Through_SMS INTEGER,
  Email_Priority INTEGER,
  SMS_priority INTEGER,
  Priority_ID INTEGER,
  Rules_ID INTEGER
);

CREATE TABLE Settings_Rules_Identity_users (
  Rules_ID INTEGER,
  Identity_Value TEXT,
  Identity_Type TEXT
);

CREATE TABLE Settings_Rules_Assign_Policy (
  Rules_ID INTEGER,
  Policy_ID INTEGER
);

CREATE TABLE Settings_Alert_Email_Recipient_account_ID (
  Rules_ID INTEGER,
  EMail_Recip_ID INTEGER
);

CREATE TABLE Settings_Alert_Email_Sender_account_ID (
  Rules_ID INTEGER,
  Email_Acc_id INTEGER
);

CREATE TABLE Settings_Alert_NW_Host_Recipient_ID (
  Rules_ID INTEGER,
  NW_Host_recip_id INTEGER
);

CREATE TABLE Settings_Alert_NW_User_Recipient_ID (
  Rules_ID INTEGER,
  NW_User_Recip_ID INTEGER
);

CREATE TABLE Settings_Alert_SMS_Recip_Account_ID (
  Rules_ID INTEGER,
  SMS_Recip_ID INTEGER
);

CREATE TABLE Settings_Alert_SMS_Sender_Account_ID (
  Rules_ID INTEGER,
  SMS_Acc_id INTEGER
);

CREATE TABLE Settings_Query (
  Query_Name TEXT,
  Query_Subject TEXT,
  Description TEXT,
  Query_Value TEXT,
  Query_ID INTEGER
);

CREATE TABLE Settings_EmailsAccount (
  HostName TEXT,
  Port TEXT,
  AUTH_MODE INTEGER,
  User_Name TEXT,
  Password TEXT,
  Sender_E_Mail_Add TEXT,
  Sender_Display_Name TEXT,
  Account_id INTEGER
);

CREATE TABLE Settings_EmailRecipients (
  Recipients_Name TEXT,
  Description TEXT,
  EMail_Add TEXT,
  EMail_Recip_ID INTEGER
);

CREATE TABLE Settings_NetworkUserRecipients (
  Recipients_Name TEXT,
  Description TEXT,
  User_Account TEXT,
  Account_Type TEXT,
  NW_USER_ID INTEGER
);

CREATE TABLE Settings_NetworkHostRecipients (
  Recipients_Name TEXT,
  Description TEXT,
  Computer_Name TEXT,
  NW_Host_ID INTEGER
);

CREATE TABLE Settings_SMSAccount (
  Account_Name TEXT,
  Description TEXT,
  Mobile_No TEXT,
  SMS_Account_ID INTEGER
);

CREATE TABLE Settings_SMSRecipients (
  Account_Name TEXT,
  Description TEXT,
  Mobile_Num TEXT,
  SMS_Recipients_ID INTEGER
);

CREATE TABLE Settings_BackupSettings (
  Backup_Name TEXT,
  Backup_Folder TEXT,
  Backup_Time TEXT
);

CREATE TABLE Settings_Rule_InfoStatus (
  Host_Name TEXT,
  Rule_ID INTEGER,
  Rule_Status INTEGER,
  Priority INTEGER,
  Alert_Status INTEGER
);

CREATE TABLE AgentHostsInfo (
  Host_Name TEXT,
  HostType INTEGER,
  AgentName TEXT,
  ConnectionType INTEGER,
  UserName TEXT,
  AgentPwd TEXT,
  Extra_Info TEXT
);

-- Pseudo file servers that rules name for "every server".
INSERT INTO HostsList VALUES ('Default File Server Group', '', 0, 0, '', '', '');
INSERT INTO HostsList VALUES ('Any File Server', '', 0, 0, '', '', '');

-- Default member lists: the agent knows them by name, so they have no items.
INSERT INTO Settings_FileTypeList VALUES ('Default File Type List', 'All file types', 1);
INSERT INTO Settings_FileNameList VALUES ('Default File Name List', 'All file names', 1);
INSERT INTO Settings_ProcessList VALUES ('Default Process List', 'All processes', 1);
INSERT INTO Settings_DriveList VALUES ('Default Drive List', 'All drives', 1);
INSERT INTO Settings_DirectoryList VALUES ('Default Directory List', 'All directories', 1);
INSERT INTO Settings_EventList VALUES ('Default Event List', 'All file and folder events', 1);
INSERT INTO Settings_MonitoringTimeList VALUES ('Default Monitoring Time List', 'Always', 'Always',
  '-', '-', '-', '-', '-', '-', '-', '-', 1);

-- Built-in policies, each with its one object list of default member lists.
INSERT INTO Settings_PolicyManagement VALUES ('Audit All', 'Audits every object', 1);
INSERT INTO Settings_PolicyManagement VALUES ('Audit Shares Only', 'Audits shared objects only', 2);
INSERT INTO Settings_PolicyManagement VALUES ('Audit all but Shares', 'Audits every object but shares', 3);

INSERT INTO Settings_RuleList VALUES (1, 'All Objects', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List');
INSERT INTO Settings_RuleList VALUES (2, 'Shared Objects Only', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List');
INSERT INTO Settings_RuleList VALUES (3, 'Exclude Shared Objects', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List');

INSERT INTO Settings_Rules VALUES (1, 'All Objects', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List', 1);
INSERT INTO Settings_Rules VALUES (2, 'Shared Objects Only', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List', 2);
INSERT INTO Settings_Rules VALUES (3, 'Exclude Shared Objects', 'Default File Type List', 'Default File Name List',
  'Default Process List', 'Default Monitoring Time List', 'Default Drive List', 'Default Directory List',
  'Default Event List', 3);

INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default File Type List', 'Include', 4);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default File Name List', 'Include', 3);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default Process List', 'Include', 5);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default Monitoring Time List', 'Include', 0);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default Drive List', 'Include', 1);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default Directory List', 'Include', 2);
INSERT INTO Settings_AttributeStatus VALUES ('Audit All', 'All Objects', 'Default Event List', 'Include', 6);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default File Type List', 'Include', 4);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default File Name List', 'Include', 3);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default Process List', 'Include', 5);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default Monitoring Time List', 'Include', 0);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default Drive List', 'Include', 1);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default Directory List', 'Include', 2);
INSERT INTO Settings_AttributeStatus VALUES ('Audit Shares Only', 'Shared Objects Only', 'Default Event List', 'Include', 6);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default File Type List', 'Include', 4);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default File Name List', 'Include', 3);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default Process List', 'Include', 5);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default Monitoring Time List', 'Include', 0);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default Drive List', 'Include', 1);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default Directory List', 'Include', 2);
INSERT INTO Settings_AttributeStatus VALUES ('Audit all but Shares', 'Exclude Shared Objects', 'Default Event List', 'Include', 6);

-- New users land here with "Audit All" until the administrator moves them.
INSERT INTO Settings_UserGroup VALUES ('Default User Group', 1, 'Users not in another group', 1);
