#pragma once
// CIniFile: the one INI reader and writer of every program. An object is bound
// to one file for its life: construction opens and loads it, callers read and
// change sections and keys in memory, Save rewrites the whole file, Close (or
// the destructor) lets it go.
//
// The file (IniTextFormat) is read as UTF-16LE when it starts with FF FE and as
// UTF-8 otherwise; it is always written as FF FE + UTF-16LE lines "[name]" and
// "key=value" ending in LF. Names are stored trimmed and compared trimmed,
// ignoring the case of A-Z; values are kept as given. Save refuses, writing
// nothing, a name or value that would not read back as it is in memory.
//
// Sections and keys are indexed by name beside their lists, which keep file
// order for writing: a load is linear in the size of the file.
//
// Other openers are kept out as the Windows share modes did, with flock taken
// without waiting: a read-only object shares its file with other readers, a
// writable one holds it alone. A conflicting open fails at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Result.h"

class CIniFile {
 public:
  class CIniSection {
   public:
    class CIniKey {
     public:
      std::string GetName() const { return name_; }
      // Refuses (false, key unchanged) when the section already has a key of
      // that name, this key included: a change of letter case alone is refused.
      bool SetName(std::string_view name);
      std::string GetValue() const { return value_; }
      void SetValue(std::string value) { value_ = std::move(value); }

     private:
      friend class CIniSection;
      friend class CIniFile;
      explicit CIniKey(CIniSection* owner) : owner_(owner) {}
      std::string name_;
      std::string value_;
      CIniSection* owner_;
    };

    std::string GetName() const { return name_; }
    bool SetName(std::string_view name);  // always true

    CIniKey* FindKey(std::string_view name) const;
    CIniKey* GetOrAddKey(std::string_view name);  // appended when missing
    std::string GetKeyValue(std::string_view name) const;  // empty when missing
    void SetKeyValue(std::string_view name, std::string value);
    // Empties out, then lists the keys in order; they stay owned here.
    void GetKeyList(std::vector<CIniKey*>& out) const;
    void RemoveKey(std::string_view name);
    void RemoveKey(CIniKey* key);
    void RemoveAllKeys();

   private:
    friend class CIniFile;
    CIniSection(CIniFile* owner, uint64_t order) : owner_(owner), order_(order) {}
    CIniFile* owner_;
    uint64_t order_;  // creation order, which is list order
    std::string name_;
    std::vector<std::unique_ptr<CIniKey>> keys_;
    std::unordered_map<std::string, CIniKey*> keyIndex_;  // by folded name; names are unique
  };

  // Opens and loads path. readOnly: the file must exist and others may still
  // read it. Otherwise it is opened for reading and writing and created with
  // createMode (less the umask) when missing; files holding passwords pass 0600.
  CIniFile(const std::string& path, bool readOnly, unsigned createMode = 0644);
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Closes any open file, then opens and loads path. False (with the error
  // text set, no file and no sections) when it cannot be opened or read.
  bool Open(const std::string& path);
  // Re-reads the open file into memory; on a read error closes it.
  bool Load();
  // Rewrites the file from memory. The new content goes to a fresh file that
  // replaces the old one only once complete, so a failure loses nothing on
  // disk; the sections in memory are never changed. Fails, writing nothing,
  // when a name or value cannot be written so that it reads back the same
  // (see CheckSectionName and CheckKey); the error text says which.
  platform::Result Save();
  // Writes the same lines as UTF-8 with CR LF and no mark to another file,
  // under the same check.
  platform::Result Save(const std::string& otherPath);
  // Drops every section and key and releases the file.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  const std::string& GetErrorText() const { return error_; }
  void SetError(std::string text) { error_ = std::move(text); }
  // "Error: %d %s" with the system's text for the errno value, trimmed.
  static std::string FormatError(int errnoCode);

  // Whether a text can be stored: empty when the section name, or the key
  // with this value, is written and read back unchanged; else the reason.
  // Names are taken as they would be stored (trimmed); the value as it is.
  // A line feed anywhere (a lone CR reads back), bytes that are not UTF-8,
  // an empty key name, "=" in a key name, white space at the end of a
  // value, and a key line that would read as a section header ("[" at the
  // name's start, "]" at the value's end) cannot be.
  static std::string CheckSectionName(std::string_view name);
  static std::string CheckKey(std::string_view name, std::string_view value);

  CIniSection* FindSection(std::string_view name) const;
  CIniSection* GetOrAddSection(std::string_view name);  // appended when missing
  void GetSectionList(std::vector<CIniSection*>& out) const;
  void RemoveSection(std::string_view name);
  void RemoveSection(CIniSection* section);
  void RemoveAllSections();
  // Does not check that newName is free; lookups then find the first.
  bool RenameSection(std::string_view oldName, std::string_view newName);
  // Renames every section whose name starts with oldPrefix (any case).
  void ReplaceSectionPrefix(std::string_view oldPrefix, std::string_view newPrefix);

  std::string GetKeyValue(std::string_view section, std::string_view key) const;
  void SetKeyValue(std::string_view section, std::string_view key, std::string value);
  bool RenameKey(std::string_view section, std::string_view oldKey, std::string_view newKey);

 private:
  friend class CIniSection;
  std::string FormatLines(std::string_view lineEnd) const;
  // The first name or value in memory that cannot be written, as an error
  // text for the file at path; empty when all can.
  std::string CheckContents(const std::string& path) const;
  void IndexSection(CIniSection* section);
  void UnindexSection(CIniSection* section);

  std::string path_;
  bool readOnly_;
  unsigned createMode_;
  int fd_ = -1;  // holds the flock while open
  std::string error_;
  std::vector<std::unique_ptr<CIniSection>> sections_;
  // Sections by folded name, each list in list order: a rename may give two
  // sections one name, and lookups find the first.
  std::unordered_map<std::string, std::vector<CIniSection*>> sectionIndex_;
  uint64_t nextSectionOrder_ = 0;
};

// A byte string kept in a value: each byte as three decimal digits, separated
// by ":" ({1, 200} -> "001:200").
std::string BytesToDecimalText(const std::vector<uint8_t>& bytes);
// Splits at ":" up to the first empty piece; each piece is read as a decimal
// number (leading digits; none give 0) cut to a byte.
std::vector<uint8_t> DecimalTextToBytes(std::string_view text);
