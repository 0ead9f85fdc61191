// Alert queries, the e-mail server account, SMS accounts, recipients and the
// backup records.
#include "common/PasswordScramble.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using settingsstore_detail::Lock;
using settingsstore_detail::ToInt;
using settingsstore_detail::ToInt64;

namespace {

// "INSERT INTO <table> VALUES (?, ..., ?)" for n values.
std::string InsertAll(const std::string& table, size_t n) {
  // A table name cannot be bound as a parameter, so it is joined into the text, while the values
  // stay placeholders.
  std::string sql = "INSERT INTO " + table + " VALUES (";
  for (size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ", ?";
  return sql + ")";
}

}  // namespace

// ------------------------------------------------------------------ queries

bool CSettingDBManagement::GetQueries(StringArray& names, StringArray& subjects, StringArray& descriptions,
                                      StringArray& values) {
  // The four slots take the leading columns in the order SaveQuery inserts them: name, subject,
  // description, value. The id that SaveQuery puts in fifth place has no slot here.
  Lock lock(m_mutex);
  StringArray read[4];
  const bool ok = ReadColumns("Select * From Settings_Query", read);
  if (!ok) SetDbError();  // a failed read is not an empty table
  // The caller's lists are replaced on failure too, so the return value has to be checked before
  // they are used.
  names = std::move(read[0]);
  subjects = std::move(read[1]);
  descriptions = std::move(read[2]);
  values = std::move(read[3]);
  return ok;
}

// A name without a row still returns true and leaves the three outputs as they came in. A caller
// that must tell a missing query from a found one has to preset them.
bool CSettingDBManagement::GetQueryDetails(const std::string& name, std::string& subject, std::string& description,
                                           std::string& value) {
  Lock lock(m_mutex);
  StringArray read[3];
  if (!ReadColumns("SELECT Query_Subject, Description, Query_Value FROM Settings_Query WHERE Query_Name = ?", read,
                   {name})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    subject = read[0].front();
    description = read[1].front();
    value = read[2].front();
  }
  return true;
}

// Replaces a query by deleting its row and inserting a new one, all in one transaction, so a
// failure part way does not lose the old query. The id is taken from GetNextId even when the name
// existed, unlike SaveNamedRow, which keeps the old id.
bool CSettingDBManagement::SaveQuery(const std::string& name, const std::string& subject,
                                     const std::string& description, const std::string& value) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // Stays 0 for a new name; the insert below needs some value for the id column before the final
  // id is set.
  std::int64_t oldId = 0;
  if (IsRecordExistInTable("Settings_Query", "Query_Name", name)) {
    std::string id;
    GetColumnValues("Settings_Query", "Query_Name", "Query_ID", name, id);
    oldId = ToInt64(id);
    // A row that stays would leave the query twice.
    if (!Exec("DELETE FROM Settings_Query WHERE Query_Name = ?", {name})) return tx.Finish(false);
  }
  if (!Exec("INSERT INTO Settings_Query VALUES (?, ?, ?, ?, ?)", {name, subject, description, value, oldId}))
    return tx.Finish(false);
  const int newId = GetNextId("Settings_Query", "Query_ID");
  // Matching by name reaches the row just inserted, because an older row of that name was deleted
  // above.
  const bool ok = Exec("UPDATE Settings_Query SET Query_ID = ? WHERE Query_Name = ?", {newId, name});
  if (!ok) SetError(kReadErrorText);
  return tx.Finish(ok);
}

bool CSettingDBManagement::DeleteQuery(const std::string& name) {
  return DeleteNamedRows("Settings_Query", "Query_Name", name);
}

// ------------------------------------------------------- e-mail server account

bool CSettingDBManagement::GetEmailServerSettings(std::string& host, std::string& port, int& authMode,
                                                  std::string& user, std::string& password,
                                                  std::string& senderAddress, std::string& displayName) {
  // The slots follow the column order that SaveEmailServerSettings writes. With no account stored
  // the method returns true and changes none of the outputs, so defaults set by the caller
  // survive.
  Lock lock(m_mutex);
  StringArray read[7];
  if (!ReadColumns("Select * From Settings_EmailsAccount", read)) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    host = read[0].front();
    port = read[1].front();
    authMode = ToInt(read[2].front());
    user = read[3].front();
    // The table holds the scrambled form; the caller gets the password as it was typed in.
    password = UnscrambleStoredPassword(read[4].front());
    senderAddress = read[5].front();
    displayName = read[6].front();
  }
  return true;
}

bool CSettingDBManagement::SaveEmailServerSettings(const std::string& host, const std::string& port, int authMode,
                                                   const std::string& user, const std::string& password,
                                                   const std::string& senderAddress,
                                                   const std::string& displayName) {
  Lock lock(m_mutex);
  std::string scrambled, error;
  // Scrambling comes before the transaction, so a password it refuses leaves the stored account
  // untouched and the caller gets the scrambler's own error text.
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) {
    SetError(error);
    return false;
  }
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // One account row only: the old one must go first.
  if (!Exec("Delete from Settings_EmailsAccount")) return tx.Finish(false);
  // Seven bound values and a constant 0 fill the row. No columns are named, so the order must
  // match the table and the slots in GetEmailServerSettings.
  return tx.Finish(Exec("INSERT INTO Settings_EmailsAccount VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                        {host, port, authMode, user, scrambled, senderAddress, displayName}));
}

// The name is compared with the HostName column, so callers pass the mail server's host and not
// the user or the sender address.
bool CSettingDBManagement::DeleteEmailAccount(const std::string& name) {
  return DeleteNamedRows("Settings_EmailsAccount", "HostName", name);
}

// -------------------------------------------------- recipients, SMS accounts

bool CSettingDBManagement::SaveNamedRow(const std::string& table, const std::string& nameColumn,
                                        const std::string& idColumn, const std::vector<SqlValue>& values,
                                        bool setErrorOnFailure) {
  // Shared save for tables with the name in the first column and the id in the last. Saving an
  // existing name with id 4 deletes its row and inserts the new values with 4 again; a new name
  // goes in with 0 and is then given the id from GetNextId. Delete, insert and update share one
  // transaction, so they stand or fall together.
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // The list must not be empty and its first value must hold a string, or this access fails. The
  // reference stays good because values is not changed below.
  const std::string& name = std::get<std::string>(values.front());
  std::int64_t oldId = 0;
  const bool existed = IsRecordExistInTable(table, nameColumn, name);
  if (existed) {
    std::string id;
    GetColumnValues(table, nameColumn, idColumn, name, id);
    // Read before the delete, because afterwards the old id could no longer be found.
    oldId = ToInt64(id);
    if (!Exec("DELETE FROM " + table + " WHERE " + nameColumn + " = ?", {name})) {
      if (setErrorOnFailure) SetError(kReadErrorText);
      return tx.Finish(false);
    }
  }
  // The id goes on the end of a copy: name, description and address become four values, and
  // InsertAll then makes four placeholders. The id column therefore has to be the last one in the
  // table.
  std::vector<SqlValue> row = values;
  row.emplace_back(oldId);
  bool ok = Exec(InsertAll(table, row.size()), row);
  // A recipient keeps its id for life: rules link it by id.
  if (ok && !existed) {
    const int newId = GetNextId(table, idColumn);
    ok = Exec("UPDATE " + table + " SET " + idColumn + " = ? WHERE " + nameColumn + " = ?", {newId, name});
  }
  // With setErrorOnFailure off, a failure is reported by the return value without this text being
  // set.
  if (!ok && setErrorOnFailure) SetError(kReadErrorText);
  return tx.Finish(ok);
}

// Removes all rows that carry the name, in one statement, so it opens no transaction of its own.
// Table and column names are joined into the SQL and must come from code, as they do in the
// callers below; the name itself is bound.
bool CSettingDBManagement::DeleteNamedRows(const std::string& table, const std::string& nameColumn,
                                           const std::string& name) {
  Lock lock(m_mutex);
  if (Exec("DELETE FROM " + table + " WHERE " + nameColumn + " = ?", {name})) return true;
  SetError(kReadErrorText);
  return false;
}

// Slots follow the value order of SaveEmailRecipient. The id stored behind the address is not
// handed out.
bool CSettingDBManagement::GetEmailRecipients(StringArray& names, StringArray& descriptions,
                                              StringArray& addresses) {
  Lock lock(m_mutex);
  StringArray read[3];
  const bool ok = ReadColumns("Select * From Settings_EmailRecipients", read);
  if (!ok) SetDbError();  // a failed read is not an empty table
  names = std::move(read[0]);
  descriptions = std::move(read[1]);
  addresses = std::move(read[2]);
  return ok;
}

// True means the read worked, not that the recipient exists: without a row both outputs keep their
// earlier values.
bool CSettingDBManagement::GetEmailRecipient(const std::string& name, std::string& description,
                                             std::string& address) {
  Lock lock(m_mutex);
  StringArray read[2];
  if (!ReadColumns("SELECT Description, EMail_Add FROM Settings_EmailRecipients WHERE Recipients_Name = ?", read,
                   {name})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    description = read[0].front();
    address = read[1].front();
  }
  return true;
}

// The values must stand in table order, since the insert names no columns. Saving a known name
// again keeps its EMail_Recip_ID.
bool CSettingDBManagement::SaveEmailRecipient(const std::string& name, const std::string& description,
                                              const std::string& address) {
  return SaveNamedRow("Settings_EmailRecipients", "Recipients_Name", "EMail_Recip_ID", {name, description, address},
                      true);
}

bool CSettingDBManagement::DeleteEmailRecipient(const std::string& name) {
  return DeleteNamedRows("Settings_EmailRecipients", "Recipients_Name", name);
}

// Entries at the same index in the four lists belong to one recipient. On failure the lists are
// replaced as well, so the result must be checked first.
bool CSettingDBManagement::GetNetworkUserRecipients(StringArray& names, StringArray& descriptions,
                                                    StringArray& accounts, StringArray& accountTypes) {
  Lock lock(m_mutex);
  StringArray read[4];
  const bool ok = ReadColumns("Select * From Settings_NetworkUserRecipients", read);
  if (!ok) SetDbError();  // a failed read is not an empty table
  names = std::move(read[0]);
  descriptions = std::move(read[1]);
  accounts = std::move(read[2]);
  accountTypes = std::move(read[3]);
  return ok;
}

// The account type is handed back as the stored text, without conversion. An unknown name returns
// true with the outputs unchanged.
bool CSettingDBManagement::GetNetworkUserRecipient(const std::string& name, std::string& description,
                                                   std::string& account, std::string& accountType) {
  Lock lock(m_mutex);
  StringArray read[3];
  if (!ReadColumns("SELECT Description, User_Account, Account_Type FROM Settings_NetworkUserRecipients WHERE "
                   "Recipients_Name = ?",
                   read, {name})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    description = read[0].front();
    account = read[1].front();
    accountType = read[2].front();
  }
  return true;
}

// Four values plus the id make a row of five columns; account and type must keep this order
// because GetNetworkUserRecipients reads them by position.
bool CSettingDBManagement::SaveNetworkUserRecipient(const std::string& name, const std::string& description,
                                                    const std::string& account, const std::string& accountType) {
  return SaveNamedRow("Settings_NetworkUserRecipients", "Recipients_Name", "NW_USER_ID",
                      {name, description, account, accountType}, true);
}

bool CSettingDBManagement::DeleteNetworkUserRecipient(const std::string& name) {
  return DeleteNamedRows("Settings_NetworkUserRecipients", "Recipients_Name", name);
}

// Renaming through this method is not possible: a changed name counts as a new recipient with a
// new id, and the row under the old name stays.
bool CSettingDBManagement::SaveNetworkHostRecipient(const std::string& name, const std::string& description,
                                                    const std::string& host) {
  return SaveNamedRow("Settings_NetworkHostRecipients", "Recipients_Name", "NW_Host_ID", {name, description, host},
                      true);
}

bool CSettingDBManagement::DeleteNetworkHostRecipient(const std::string& name) {
  return DeleteNamedRows("Settings_NetworkHostRecipients", "Recipients_Name", name);
}

// The number is the third column, as SaveSmsRecipient writes it.
bool CSettingDBManagement::GetSmsRecipients(StringArray& names, StringArray& descriptions, StringArray& numbers) {
  Lock lock(m_mutex);
  StringArray read[3];
  const bool ok = ReadColumns("Select * From Settings_SMSRecipients", read);
  if (!ok) SetDbError();  // a failed read is not an empty table
  names = std::move(read[0]);
  descriptions = std::move(read[1]);
  numbers = std::move(read[2]);
  return ok;
}

// SMS recipients are looked up by Account_Name, where the e-mail and network tables use
// Recipients_Name.
bool CSettingDBManagement::GetSmsRecipient(const std::string& name, std::string& description, std::string& number) {
  Lock lock(m_mutex);
  StringArray read[2];
  if (!ReadColumns("SELECT Description, Mobile_Num FROM Settings_SMSRecipients WHERE Account_Name = ?", read,
                   {name})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    description = read[0].front();
    number = read[1].front();
  }
  return true;
}

// The name column passed here must be the one GetSmsRecipient and DeleteSmsRecipient search, or a
// saved recipient could not be found again.
bool CSettingDBManagement::SaveSmsRecipient(const std::string& name, const std::string& description,
                                            const std::string& number) {
  return SaveNamedRow("Settings_SMSRecipients", "Account_Name", "SMS_Recipients_ID", {name, description, number}, true);
}

bool CSettingDBManagement::DeleteSmsRecipient(const std::string& name) {
  return DeleteNamedRows("Settings_SMSRecipients", "Account_Name", name);
}

// One slot takes the first column, the account name; GetSmsAccount gives the rest for one name. A
// failed read sets the fixed read error text here, where the recipient lists use SetDbError.
bool CSettingDBManagement::GetSmsAccounts(StringArray& names) {
  Lock lock(m_mutex);
  StringArray read[1];
  const bool ok = ReadColumns("Select * From Settings_SMSAccount", read);
  names = std::move(read[0]);
  if (!ok) SetError(kReadErrorText);
  return ok;
}

// Preset the outputs if a missing account matters, since no row is still a successful read.
bool CSettingDBManagement::GetSmsAccount(const std::string& name, std::string& description, std::string& mobile) {
  Lock lock(m_mutex);
  StringArray read[2];
  if (!ReadColumns("SELECT Description, Mobile_No FROM Settings_SMSAccount WHERE Account_Name = ?", read, {name})) {
    SetError(kReadErrorText);
    return false;
  }
  if (!read[0].empty()) {
    description = read[0].front();
    mobile = read[1].front();
  }
  return true;
}

// The final false keeps SaveNamedRow from setting its error text, so a failed save shows in the
// return value. An account saved again keeps its id, as recipients do.
bool CSettingDBManagement::SaveSmsAccount(const std::string& name, const std::string& description,
                                          const std::string& mobile) {
  return SaveNamedRow("Settings_SMSAccount", "Account_Name", "SMS_Account_ID", {name, description, mobile}, false);
}

bool CSettingDBManagement::DeleteSmsAccount(const std::string& name) {
  return DeleteNamedRows("Settings_SMSAccount", "Account_Name", name);
}

// ------------------------------------------------------------ backup records

bool CSettingDBManagement::GetBackups(StringArray& names, StringArray& folders, StringArray& times) {
  // Reads name, folder and time in the order SaveBackupEntry inserts them; this table's rows carry
  // no id.
  Lock lock(m_mutex);
  StringArray read[3];
  const bool ok = ReadColumns("Select * From Settings_BackupSettings", read);
  if (!ok) SetDbError();  // a failed read is not an empty table
  names = std::move(read[0]);
  folders = std::move(read[1]);
  times = std::move(read[2]);
  return ok;
}

bool CSettingDBManagement::SaveBackupEntry(const std::string& name, const std::string& folder,
                                           const std::string& time) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // The short circuits set the order: for a new name the delete is skipped and the insert runs at
  // once; for a known name the insert runs only after the delete has worked. Finish then gets the
  // joint result, so a failed insert does not cost the old record.
  const bool ok = (!IsRecordExistInTable("Settings_BackupSettings", "Backup_Name", name) ||
                   Exec("DELETE FROM Settings_BackupSettings WHERE Backup_Name = ?", {name})) &&
                  Exec("INSERT INTO Settings_BackupSettings VALUES (?, ?, ?)", {name, folder, time});
  if (!ok) SetError(kReadErrorText);
  return tx.Finish(ok);
}

bool CSettingDBManagement::DeleteBackupEntry(const std::string& name) {
  return DeleteNamedRows("Settings_BackupSettings", "Backup_Name", name);
}
