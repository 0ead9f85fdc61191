/*
 * Translates ONTAPI requests and replies to XML and back with libxml2. Building starts from
 * NewNetappDocument, adds the children and ends in Serialize. Parsing goes through ParseDocument,
 * which applies the limits before libxml2 sees the text, then NetappRoot, then a walk over the
 * element children. The nodes belong to the document held by a DocPtr, so names and texts are
 * copied into strings before it is freed. The parse functions fill a local object and hand it over
 * only on success.
 */
#include "platform/ontapi/OntapiXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdlib>
#include <memory>

namespace platform::ontapi {
namespace {

constexpr const char* kNamespace = "http://www.netapp.com/filer/admin";
constexpr const char* kDtd = "file:/etc/netapp_filer.dtd";
// A reply far above anything the filer sends for these calls is refused
// rather than parsed.
constexpr size_t kMaxDocumentBytes = 16u << 20;

// No ONTAPI document puts more than a handful of attributes on an element;
// libxml2 checks them for duplicates in quadratic time, so more are refused
// before parsing.
constexpr size_t kMaxAttributesPerElement = 256;
// The largest answer read is a share list of a few fields per share; this
// holds tens of thousands of shares and bounds the tree built for a reply.
constexpr size_t kMaxElements = 500'000;

// libxml2 uses unsigned char for its UTF-8 text; X and C change the pointer type only and copy
// nothing.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

struct DocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct XmlCharDeleter {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharDeleter>;

// xmlNodeGetContent returns an allocated copy that must be freed, and joins the text of all
// descendants: an element holding b with "1" and c with "2" gives "12".
std::string ContentOf(const xmlNode* node) {
  XmlString text(xmlNodeGetContent(node));
  return text ? std::string(C(text.get())) : std::string();
}

// A missing attribute gives an empty string, the same as an empty one.
std::string AttributeOf(const xmlNode* node, const char* name) {
  XmlString text(xmlGetProp(node, X(name)));
  return text ? std::string(C(text.get())) : std::string();
}

// Starts with the node itself and goes along its siblings, passing over the white space and
// comments between elements. Null is accepted, so an element without children simply gives null.
const xmlNode* FirstElement(const xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}

// The node must not be null; the loops here test it before they advance.
const xmlNode* NextElement(const xmlNode* node) { return FirstElement(node->next); }

// Calls itself once per nesting level. libxml2's default depth limit bounds this, as ParseDocument
// does not set XML_PARSE_HUGE.
OntapiElement ElementOf(const xmlNode* node) {
  OntapiElement element;
  element.name = C(node->name);
  element.text = ContentOf(node);
  for (const xmlNode* child = FirstElement(node->children); child != nullptr; child = NextElement(child)) {
    element.children.push_back(ElementOf(child));
  }
  return element;
}

bool NameIs(const xmlNode* node, const char* name) { return xmlStrcmp(node->name, X(name)) == 0; }

// Counts start tags and the attributes of each in the raw text, skipping
// comments, CDATA sections, processing instructions and declarations, and
// refuses a document past the limits. In well-formed XML a "<" starts markup
// and an "=" outside quotes in a start tag belongs to an attribute, so the
// counts are exact for every document the parser would accept.
bool WithinNodeLimits(std::string_view xml, std::string& error) {
  // Gives the position after the end marker, or the end of the text when it is missing. The search
  // then finds no further "<" and the parser is left to report the error.
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t at = xml.find(end, from);
    return at == std::string_view::npos ? xml.size() : at + end.size();
  };
  size_t elements = 0;
  size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    // Comments and CDATA must be tested before the general "<!" below, which is a prefix of both;
    // their content may hold "<" characters that are not tags.
    if (rest.starts_with("<!--")) {
      i = skipPast(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = skipPast(i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = skipPast(i + 2, "?>");
    } else if (rest.starts_with("<!") || rest.starts_with("</")) {
      // Steps over these two characters only; the next search for "<" passes the rest.
      i += 2;
    } else {
      // Counted before the comparison, so exactly 500000 elements pass and the next one is
      // refused.
      if (++elements > kMaxElements) {
        error = "Invalid XML: more than " + std::to_string(kMaxElements) + " elements";
        return false;
      }
      size_t attributes = 0;
      size_t j = i + 1;
      // Quoted values are jumped over whole, so a ">" or "=" inside them neither ends the tag nor
      // counts. A tag with b="x>y=z" and c='1' has two attributes.
      for (; j < xml.size() && xml[j] != '>'; ++j) {
        const char c = xml[j];
        if (c == '"' || c == '\'') {
          const size_t close = xml.find(c, j + 1);
          if (close == std::string_view::npos) return true;  // malformed: the parser reports it
          j = close;
        } else if (c == '=' && ++attributes > kMaxAttributesPerElement) {
          error = "Invalid XML: more than " + std::to_string(kMaxAttributesPerElement) +
                  " attributes on one element";
          return false;
        }
      }
      i = j;
    }
  }
  return true;
}

// Parses without network access, without loading the DTD the documents name
// and without substituting entities, after refusing documents whose size,
// element count or attributes per element no ONTAPI exchange comes near.
DocPtr ParseDocument(std::string_view xml, std::string& error) {
  // Besides bounding the work, this keeps the size within int for the cast below.
  if (xml.size() > kMaxDocumentBytes) {
    error = "XML document too large";
    return nullptr;
  }
  if (!WithinNodeLimits(xml, error)) return nullptr;
  // Ensures that the error read after a failed parse is from this parse.
  xmlResetLastError();
  DocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "ontapi.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    // libxml2 ends its messages with a newline, which is trimmed so that the error stays on one
    // line.
    std::string msg = e != nullptr && e->message != nullptr ? e->message : "cannot parse the XML document";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    error = "Invalid XML: " + msg;
    return nullptr;
  }
  // A DOCTYPE alone is fine, since the documents built here have one too. Refused are entities
  // declared inside the document, general ones (entities) and parameter ones (pentities).
  if (doc->intSubset != nullptr && (doc->intSubset->entities != nullptr || doc->intSubset->pentities != nullptr)) {
    error = "Invalid XML: entity declarations are not accepted";
    return nullptr;
  }
  return doc;
}

const xmlNode* NetappRoot(const xmlDoc* doc, std::string& error) {
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr || !NameIs(root, "netapp")) {
    error = "Invalid XML: the root element is not <netapp>";
    return nullptr;
  }
  return root;
}

std::string Serialize(xmlDoc* doc) {
  xmlChar* buffer = nullptr;
  int size = 0;
  // libxml2 allocates the buffer, so it is copied and released with xmlFree. If nothing was
  // written, it stays null and the result is empty.
  xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
  std::string out = buffer != nullptr ? std::string(C(buffer), static_cast<size_t>(size)) : std::string();
  xmlFree(buffer);
  return out;
}

DocPtr NewNetappDocument(xmlNode*& root, const std::string& version) {
  DocPtr doc(xmlNewDoc(X("1.0")));
  xmlCreateIntSubset(doc.get(), X("netapp"), nullptr, X(kDtd));
  root = xmlNewNode(nullptr, X("netapp"));
  // From here the document owns root, so callers use the pointer only while they hold the returned
  // DocPtr.
  xmlDocSetRootElement(doc.get(), root);
  xmlSetProp(root, X("version"), X(version.c_str()));
  // Written as a plain attribute; the nodes themselves are created without a namespace and so get
  // no prefix.
  xmlSetProp(root, X("xmlns"), X(kNamespace));
  return doc;
}

}  // namespace

// Null tells a missing value from an empty one, which ChildValue does not. The pointer leads into
// values and holds only while these are unchanged. Of several equal names the first is found.
const std::string* OntapiReply::FindChild(std::string_view name) const {
  for (const auto& [key, value] : values) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string OntapiReply::ChildValue(std::string_view name) const {
  const std::string* value = FindChild(name);
  return value != nullptr ? *value : std::string();
}

// Looks at direct children only, not at deeper levels.
std::string OntapiElement::ChildValue(std::string_view name) const {
  for (const OntapiElement& child : children) {
    if (child.name == name) return child.text;
  }
  return std::string();
}

std::string BuildRequestXml(const OntapiRequest& request, int majorVersion, int minorVersion) {
  xmlNode* root = nullptr;
  DocPtr doc = NewNetappDocument(root, std::to_string(majorVersion) + "." + std::to_string(minorVersion));
  xmlNode* call = xmlNewChild(root, nullptr, X(request.api.c_str()), nullptr);
  for (const auto& [name, value] : request.args) {
    // xmlNewTextChild escapes the value, so an ampersand in a share name or path survives;
    // xmlNewChild would take it as the start of an entity reference.
    xmlNewTextChild(call, nullptr, X(name.c_str()), X(value.c_str()));
  }
  return Serialize(doc.get());
}

bool ParseRequestXml(std::string_view xml, OntapiRequest& request, std::string& error) {
  DocPtr doc = ParseDocument(xml, error);
  if (!doc) return false;
  const xmlNode* root = NetappRoot(doc.get(), error);
  if (root == nullptr) return false;
  // The first element under the root is the call, and its name is the API name.
  const xmlNode* call = FirstElement(root->children);
  if (call == nullptr) {
    error = "Invalid XML: no API element";
    return false;
  }
  OntapiRequest out;
  out.api = C(call->name);
  // Order and repeated names are kept. An argument with nested elements is reduced to its joined
  // text.
  for (const xmlNode* arg = FirstElement(call->children); arg != nullptr; arg = NextElement(arg)) {
    out.args.emplace_back(C(arg->name), ContentOf(arg));
  }
  request = std::move(out);
  return true;
}

std::string BuildReplyXml(const OntapiReply& reply) {
  xmlNode* root = nullptr;
  DocPtr doc = NewNetappDocument(root, "1.1");
  xmlNode* results = xmlNewChild(root, nullptr, X("results"), nullptr);
  xmlSetProp(results, X("status"), X(reply.passed ? "passed" : "failed"));
  // Only a failed reply has reason and errno, and ParseReplyXml reads them only in that case.
  if (!reply.passed) {
    xmlSetProp(results, X("reason"), X(reply.reason.c_str()));
    xmlSetProp(results, X("errno"), X(std::to_string(reply.errnoValue).c_str()));
  }
  for (const auto& [name, value] : reply.values) {
    xmlNewTextChild(results, nullptr, X(name.c_str()), X(value.c_str()));
  }
  return Serialize(doc.get());
}

bool ParseReplyXml(std::string_view xml, OntapiReply& reply, std::string& error) {
  DocPtr doc = ParseDocument(xml, error);
  if (!doc) return false;
  const xmlNode* root = NetappRoot(doc.get(), error);
  if (root == nullptr) return false;
  // Other elements in front of the results are passed over.
  const xmlNode* results = FirstElement(root->children);
  while (results != nullptr && !NameIs(results, "results")) results = NextElement(results);
  if (results == nullptr) {
    error = "Invalid XML: no <results> element";
    return false;
  }
  const std::string status = AttributeOf(results, "status");
  // The status must be one of the two words, so a reply without it is an error and never counts as
  // passed or failed.
  if (status != "passed" && status != "failed") {
    error = "Invalid XML: <results> has no status";
    return false;
  }
  OntapiReply out;
  out.passed = status == "passed";
  if (!out.passed) {
    out.reason = AttributeOf(results, "reason");
    // atoi gives 0 when the attribute is missing or not a number.
    out.errnoValue = std::atoi(AttributeOf(results, "errno").c_str());
  }
  for (const xmlNode* child = FirstElement(results->children); child != nullptr; child = NextElement(child)) {
    // Each child is stored twice at the same index: in values as name and joined text for plain
    // look-ups, in elements as a tree for nested answers such as lists.
    out.values.emplace_back(C(child->name), ContentOf(child));
    out.elements.push_back(ElementOf(child));
  }
  reply = std::move(out);
  return true;
}

}  // namespace platform::ontapi
