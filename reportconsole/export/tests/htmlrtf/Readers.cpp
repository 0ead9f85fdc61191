/*
 * Runs outside programs on exported files and hands back what they read, so tests can compare that
 * with what was typed. The three readers share a pattern: HaveProgram first, then a TempFolder for
 * profiles and output, then a shell command built with Quote and run by RunCommand. They return
 * false with a reason if the program is missing or gave no usable result. Results are copied into
 * the caller's strings before the TempFolder goes out of scope and deletes its files.
 */
#include "reportconsole/export/tests/htmlrtf/Readers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace htmlrtf_test {

namespace {

// Single quotes keep the shell from interpreting anything inside them. A quote in the text closes
// the string, adds an escaped quote and opens it again, so o'brien becomes 'o'\''brien'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("htmlrtf-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // create_directory returns false if the name already exists, and the loop then draws another
    // number. Other errors throw, so a missing temporary folder does not loop forever.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Gives the owner full rights on the folder again in case a test took them away, as removal
  // would fail without them. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Binary mode keeps CR LF pairs intact. A file that cannot be opened gives an empty string, just
// like an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int RunCommand(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The output is read to its end first, so the child cannot block on a full pipe. The result is
  // -1 if the child was ended by a signal.
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name, std::string& reason) {
  std::string ignored;
  if (RunCommand("command -v " + Quote(name) + " >/dev/null 2>&1", ignored) == 0) return true;
  reason = name + " is not installed";
  return false;
}

bool RtfToTexts(const std::vector<std::string>& rtfPaths, std::vector<std::string>& texts, std::string& reason) {
  if (!HaveProgram("soffice", reason)) return false;
  TempFolder work;
  // A private profile keeps the run apart from the user's settings and from an open LibreOffice.
  const std::string profile = "file://" + (work.path() / "profile").string();
  // Each input under a plain numbered name with the extension Writer's RTF
  // filter expects; the outputs keep those names.
  std::string inputs;
  for (size_t i = 0; i < rtfPaths.size(); ++i) {
    const std::string input = work.File("report" + std::to_string(i) + ".rtf");
    std::filesystem::copy_file(rtfPaths[i], input);
    inputs += " " + Quote(input);
  }
  const std::string command = "cd " + Quote(work.path().string()) + " && HOME=" + Quote(work.path().string()) +
                              " soffice -env:UserInstallation=" + Quote(profile) +
                              " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                              Quote(work.File("out")) + inputs + " 2>&1";
  std::string log;
  // The exit status is not used; the output files checked below decide success.
  RunCommand(command, log);
  texts.clear();
  for (size_t i = 0; i < rtfPaths.size(); ++i) {
    const std::string output = work.File("out/report" + std::to_string(i) + ".txt");
    if (!std::filesystem::exists(output)) {
      reason = "LibreOffice did not convert " + rtfPaths[i] + ": " + log;
      return false;
    }
    std::string text = ReadBytes(output);
    // Drops the UTF-8 byte order mark so that the text starts with its first real character.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    texts.push_back(text);
  }
  return true;
}

bool RtfToText(const std::string& rtfPath, std::string& text, std::string& reason) {
  std::vector<std::string> texts;
  if (!RtfToTexts({rtfPath}, texts, reason)) return false;
  text = texts.front();
  return true;
}

bool HtmlDom(const std::string& htmlPath, std::string& dom, std::string& reason) {
  if (!HaveProgram("chromium", reason)) return false;
  TempFolder work;
  const std::string command = "HOME=" + Quote(work.path().string()) +
                              " chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
                              Quote(work.File("profile")) + " --dump-dom " +
                              Quote("file://" + std::filesystem::absolute(htmlPath).string()) + " 2>/dev/null";
  if (RunCommand(command, dom) != 0 || dom.empty()) {
    reason = "chromium returned no DOM";
    return false;
  }
  return true;
}

bool XmllintHtml(const std::string& htmlPath, std::string& tree, std::string& errors, std::string& reason) {
  if (!HaveProgram("xmllint", reason)) return false;
  TempFolder work;
  const std::string errFile = work.File("errors");
  // The exit status is ignored, since complaints about the HTML still leave a usable tree. They go
  // to a file to stay out of that tree.
  RunCommand("xmllint --html --encode UTF-8 " + Quote(htmlPath) + " 2>" + Quote(errFile), tree);
  errors = ReadBytes(errFile);
  if (tree.empty()) {
    reason = "xmllint gave no tree: " + errors;
    return false;
  }
  return true;
}

}  // namespace htmlrtf_test
