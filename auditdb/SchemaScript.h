#pragma once
// The one runner of the schema script "VarnelZyrQuery.sql", installed beside
// the programs. The script is UTF-8 text of SQL batches, each ended by a line
// that holds only "GO"; text after the last such line is a batch too.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

class CTovikODBCRecordSet;

inline constexpr const char* kSchemaScriptName = "VarnelZyrQuery.sql";
inline constexpr const char* kMsgScriptMissing = "Failed to create tables.Please reinsatll software.";

// folder + "VarnelZyrQuery.sql"; folder ends with '/' or is empty.
std::string SchemaScriptPath(const std::string& programFolder);

// The batches in order; batches holding only blanks and "--" comment lines
// are left out.
std::vector<std::string> SplitSchemaBatches(std::string_view script);

// Runs the batches of the file on the primary connection of db, in order,
// stopping at the first that fails (its message is the error). A missing or
// unreadable file fails with kMsgScriptMissing. Transactions are the
// caller's.
platform::Result RunSchemaScriptBatches(CTovikODBCRecordSet& db, const std::string& scriptPath);
