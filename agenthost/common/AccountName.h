#pragma once
#include <string>

// The account a filer connection logs on with: "DOMAIN\name" becomes "name".
// Only a backslash after the first character counts, so a value that starts
// with a backslash and has no other is kept whole; otherwise everything after
// the first backslash is used.
std::string AccountWithoutDomain(const std::string& user);
