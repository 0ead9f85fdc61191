#pragma once
// The ONTAPI wire format: one XML document per request and per reply.
//
//   <netapp version="1.3" xmlns="http://www.netapp.com/filer/admin">
//     <fpolicy-create-policy><policy-name>p</policy-name>...</fpolicy-create-policy>
//   </netapp>
//
//   <netapp ...><results status="passed"><version>...</version></results></netapp>
//   <netapp ...><results status="failed" reason="..." errno="13001"/></netapp>
//
// Both sides live here so the client and the filer stand-in cannot drift apart.
// Parsing never loads external DTDs and never substitutes entities.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ontapi {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct OntapiRequest {
  std::string api;   // "system-get-version"
  NamedValues args;  // in the order they are sent
};

// An element of a reply with the elements nested in it, for results that
// hold records (<cifs-shares><cifs-share-info><share-name>...).
struct OntapiElement {
  std::string name;
  std::string text;  // all text inside it
  std::vector<OntapiElement> children;

  // Text of the first child of that name; empty when there is none.
  std::string ChildValue(std::string_view name) const;
};

struct OntapiReply {
  bool passed = false;
  std::string reason;    // of a failed reply
  int errnoValue = 0;    // of a failed reply; 0 when the filer gave none
  NamedValues values;    // the text children of <results>, in order
  std::vector<OntapiElement> elements;  // the same children with their nesting (parsed replies only)

  // Text of the first child of that name; empty when there is none.
  std::string ChildValue(std::string_view name) const;
  const std::string* FindChild(std::string_view name) const;
};

std::string BuildRequestXml(const OntapiRequest& request, int majorVersion, int minorVersion);
// False with `error` set for a document that is not an ONTAPI request.
bool ParseRequestXml(std::string_view xml, OntapiRequest& request, std::string& error);

std::string BuildReplyXml(const OntapiReply& reply);
// False with `error` set for a document that is not an ONTAPI reply (no
// <netapp> root, or no <results> with a status in it).
bool ParseReplyXml(std::string_view xml, OntapiReply& reply, std::string& error);

}  // namespace platform::ontapi
