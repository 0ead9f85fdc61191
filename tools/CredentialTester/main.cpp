// CredentialTester <domain\user>, the password on standard input: checks
// that the account can run the central server's service here; the exit code
// (tools/common/CredentialTesterCodes.h) is the answer.
#include <iostream>
#include <string>
#include <vector>

#include "tools/CredentialTester/CredentialTester.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunCredentialTester(args, std::cin, std::cout, std::cerr);
}
