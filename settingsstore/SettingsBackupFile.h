#pragma once
// The settings backup file ("<backup name>.zyr"): every table of the settings
// database row by row, the sections of the audit-database connection file
// (SettingsConsole/VarnelZyrAuditDBInfo.ini), the console's copies of the
// filers' agent files (VarnelZyrNettApps/<filer>/AuditAgentInfo.ini) and the
// alert address ("Alt.ndr"), in one binary file. CTovikCreateBackup writes
// it, CTovikRestoreBackup puts it all back. The settings console's main frame
// owns one of each and drives them on its user-interface thread.
//
// Layout (integers int32 little-endian, text UTF-16LE; a fixed-width text
// field holds the text, a zero unit and zero fill):
//   header (1048 bytes): name (260 units), creation time (260 units), number
//     of table blocks, signature 140519812 ("14051981" + format version 2);
//   per table: name (100 units), column kinds (14 units, 'y' for a column
//     whose first-row value is an integer, else 'n'), column count, row
//     count, then per row int32 n + n units: the values as text joined by
//     "VARNEL_INDICATOR";
//   audit-database block: count, records of 2124 bytes;
//   filer-agent block: count, records of 3510 bytes;
//   alert record (404 bytes: flag, address of 200 units), only when
//     "Alt.ndr" existed when the backup was made.
#include <functional>
#include <string>

#include "common/SettingsFolderFiles.h"

class CSettingDBManagement;

inline constexpr const char* kSettingsBackupExtension = ".zyr";
inline constexpr const char* kAuditDbInfoFileName = settings_folder::kAuditDbInfo;  // in SettingsConsoleFolder()
inline constexpr const char* kAlertNotifyFileName = "Alt.ndr";                   // in SystemRoot()

class CTovikCreateBackup {
 public:
  // The store must be open; it is used for every backup this object makes.
  explicit CTovikCreateBackup(CSettingDBManagement& store);
  virtual ~CTovikCreateBackup();
  CTovikCreateBackup(const CTovikCreateBackup&) = delete;
  CTovikCreateBackup& operator=(const CTovikCreateBackup&) = delete;

  // Writes folder/<name>.zyr (replacing a backup of that name whole, never
  // part-way) and leaves it readable by its owner only (0400): it holds the
  // scrambled passwords. The tables are read in one transaction, so the file
  // is one consistent state of the database. False with the error text set
  // when the database, an existing settings file or the backup file cannot
  // be read or written.
  bool CreateBackup(const std::string& name, const std::string& folder, const std::string& time);

  void SetErrorMessage(const std::string& text) { m_errorText = text; }
  std::string GetErrorText() const { return m_errorText; }

 private:
  CSettingDBManagement& m_store;
  std::string m_errorText;
};

class CTovikRestoreBackup {
 public:
  // The one error text the console tells apart from the others.
  static constexpr const char* kOldVersionText =
      "This backup was created by old version of software. It cannot be restored.";

  explicit CTovikRestoreBackup(CSettingDBManagement& store);
  virtual ~CTovikRestoreBackup();
  CTovikRestoreBackup(const CTovikRestoreBackup&) = delete;
  CTovikRestoreBackup& operator=(const CTovikRestoreBackup&) = delete;

  // Restores folder/fileName. The whole file is read and checked first: a
  // file of an old format (kOldVersionText), a foreign file (no error text),
  // a damaged one or one with a record that cannot be restored (a filer name
  // too long for a folder, a text the settings files cannot hold back
  // unchanged; error text set) changes nothing. Then the audit-database
  // sections, the filers' agent files (mode 0600) and "Alt.ndr" are written
  // beside the files they replace, every table of the backup that the
  // database has is emptied and refilled in one transaction (a row the
  // database refuses is skipped), and the new files are renamed into place
  // just before the commit. Any failure on the way gives false and leaves
  // every file, mode, folder and row as it was.
  bool RestoreBackup(const std::string& fileName, const std::string& folder);

  std::string GetErrorText() const { return m_errorText; }

 private:
  CSettingDBManagement& m_store;
  std::string m_errorText;
};

// Tests only: called before each step of a restore that changes a file, a
// folder or the database, with the step's number counted from 1 in each
// restore; true makes that step fail as if the system had refused it. Unset
// (no hook) in the programs.
void SetRestoreFaultHookForTesting(std::function<bool(int step)> hook);
