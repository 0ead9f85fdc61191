#pragma once
// Secrets reach programs by name, never on their command line (which every
// local account can read in the process list): "-" names the first line of
// standard input, any other name a regular file that only its owner may read
// or write (mode 0600 or stricter), whose first line is the secret.
#include <string>

#include "platform/base/Result.h"

namespace platform::text {

platform::Result ReadSecret(const std::string& source, std::string* secret);

}  // namespace platform::text
