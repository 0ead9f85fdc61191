#pragma once
// Texts of the directory: escaping of values that go into DNs and search
// filters, directory paths ("LDAP://server/DN") and ranged attribute names.
#include <string>
#include <string_view>

namespace platform::directory {

// RFC 4514: a value that can stand in an RDN ("a,b" -> "a\,b").
std::string EscapeDnValue(std::string_view value);
// RFC 4515: a value that can stand in a filter ("a*(" -> "a\2a\28").
std::string EscapeFilterValue(std::string_view value);

// "LDAP://server/DN" or "LDAP://DN" (scheme case-blind). A "/" inside the DN
// is written "\/" in a path. False for anything else.
bool ParseAdsPath(std::string_view path, std::string& server, std::string& dn);
// The path of a DN on a server (no server: "LDAP://DN").
std::string MakeAdsPath(std::string_view server, std::string_view dn);

// A ranged attribute name as Active Directory returns large multi-valued
// attributes: "member;range=0-1499" gives base "member", low 0, high 1499;
// "member;range=1500-*" gives high -1 (the last part). False for names
// without a range.
bool ParseRangedName(std::string_view name, std::string& base, long& low, long& high);

}  // namespace platform::directory
