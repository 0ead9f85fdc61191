/*
 * Reads the schema script, cuts it at its GO lines and executes the batches one after another on
 * the caller's connection. The whole file is read and split before the first statement runs, so a
 * file that cannot be read leaves the database untouched. When a batch fails, those before it have
 * already run, and undoing them is up to the caller's transaction.
 */
#include "auditdb/SchemaScript.h"

#include <fstream>
#include <sstream>

#include "auditdb/TovikODBCRecordSet.h"
#include "platform/text/Text.h"

using platform::text::TrimWhite;

namespace {

bool OnlyCommentsAndBlanks(const std::string& batch) {
  std::istringstream lines(batch);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = TrimWhite(line);
    if (!t.empty() && t.rfind("--", 0) != 0) return false;
  }
  return true;
}

}  // namespace

std::string SchemaScriptPath(const std::string& programFolder) {
  return programFolder + kSchemaScriptName;
}

std::vector<std::string> SplitSchemaBatches(std::string_view script) {
  std::vector<std::string> batches;
  std::string current;
  auto flush = [&] {
    if (!OnlyCommentsAndBlanks(current)) batches.push_back(current);
    current.clear();
  };
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    // next lies past the line break, so batches keep their breaks; a last line without one ends at
    // script.size().
    const size_t next = end == std::string_view::npos ? script.size() : end + 1;
    const std::string_view line = script.substr(pos, next - pos);
    // The match is case-sensitive: "go" or "GO 5" stays part of the batch.
    if (TrimWhite(line) == "GO") {
      flush();
    } else {
      current.append(line);
    }
    pos = next;
  }
  flush();
  return batches;
}

platform::Result RunSchemaScriptBatches(CTovikODBCRecordSet& db, const std::string& scriptPath) {
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) return platform::Result::Fail(kMsgScriptMissing);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return platform::Result::Fail(kMsgScriptMissing);
  for (const std::string& batch : SplitSchemaBatches(content.str())) {
    if (!db.ExecuteSQLNoTimeout(batch)) return platform::Result::Fail(db.GetLastErrorText());
  }
  return platform::Result::Ok();
}
