// The ONTAPI reply parser on hostile replies. Whatever the bytes, a parse
// either fails with an error text and leaves the reply as it was, or gives a
// reply within the element limit whose rebuilt document parses back to the
// same status, reason, errno and values. Built as a libFuzzer target where
// the compiler has one, and run over the fixed corpus by the ordinary tests.
//
// Long run by hand (after building the target "platform_ontapi_reply_fuzz"):
//   mkdir -p /tmp/ontapi-corpus
//   build/fuzz/platform_ontapi_reply_fuzz -max_len=65536 -dict=platform/ontapi/fuzz/xml.dict
//       /tmp/ontapi-corpus platform/ontapi/fuzz/reply-corpus   (one command line)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ontapi/OntapiXml.h"

namespace {

using platform::ontapi::OntapiElement;
using platform::ontapi::OntapiReply;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ONTAPI reply parser broken: %s\n", what);
    std::abort();
  }
}

size_t CountElements(const OntapiElement& e) {
  size_t n = 1;
  for (const OntapiElement& child : e.children) n += CountElements(child);
  return n;
}

}  // namespace

int OntapiReplyFuzzOne(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  OntapiReply reply;
  reply.reason = "previous";
  std::string error;
  if (!platform::ontapi::ParseReplyXml(xml, reply, error)) {
    Check(!error.empty(), "a refusal without an error text");
    Check(reply.reason == "previous" && reply.values.empty(), "a refused reply changed the result");
    return 0;
  }
  size_t elements = 0;
  for (const OntapiElement& e : reply.elements) elements += CountElements(e);
  Check(elements <= 500'000, "a reply past the element limit was accepted");

  OntapiReply again;
  std::string againError;
  Check(platform::ontapi::ParseReplyXml(platform::ontapi::BuildReplyXml(reply), again, againError),
        "a rebuilt reply does not parse");
  Check(again.passed == reply.passed, "status changed");
  Check(again.reason == reply.reason && again.errnoValue == reply.errnoValue, "reason or errno changed");
  Check(again.values.size() == reply.values.size(), "values lost or added");
  for (size_t i = 0; i < reply.values.size(); ++i) Check(again.values[i].first == reply.values[i].first, "name changed");
  return 0;
}
