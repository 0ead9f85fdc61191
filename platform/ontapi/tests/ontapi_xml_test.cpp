/*
 * Checks the XML builders and parsers against each other and against documents written out by
 * hand. The round-trip tests build text, parse it back and compare the fields; a mistake made
 * alike on both sides would pass there, so the literal documents test the parsers on their own.
 * The parsers return a bool and fill an output object and an error string, so success is asserted
 * before the output is read. Reply, Repeat and Attributes assemble the large inputs for the limits
 * test at the end.
 */
#include <gtest/gtest.h>

#include "platform/ontapi/OntapiXml.h"

namespace {

using platform::ontapi::BuildReplyXml;
using platform::ontapi::BuildRequestXml;
using platform::ontapi::OntapiElement;
using platform::ontapi::OntapiReply;
using platform::ontapi::OntapiRequest;
using platform::ontapi::ParseReplyXml;
using platform::ontapi::ParseRequestXml;

TEST(OntapiXml, RequestRoundTripKeepsArgumentOrderAndAwkwardText) {
  // The second value holds every character that XML markup gives a meaning to, and a space. The
  // third is empty and must come back as an argument with an empty value, not be dropped.
  OntapiRequest request{"fpolicy-set-policy-options",
                        {{"is-cifs-setattr-enabled", "true"}, {"policy-name", "a<b>&\"c' d"}, {"empty", ""}}};
  const std::string xml = BuildRequestXml(request, 1, 3);
  // The numbers 1 and 3 passed above are joined as version 1.3. This search includes the tag name,
  // so version must be the first attribute; the namespace may stand anywhere in the text.
  EXPECT_NE(xml.find("<netapp version=\"1.3\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("xmlns=\"http://www.netapp.com/filer/admin\""), std::string::npos) << xml;

  OntapiRequest parsed;
  std::string error;
  ASSERT_TRUE(ParseRequestXml(xml, parsed, error)) << error;
  EXPECT_EQ(parsed.api, request.api);
  EXPECT_EQ(parsed.args, request.args);
}

TEST(OntapiXml, ReplyRoundTripPassedAndFailed) {
  OntapiReply passed;
  passed.passed = true;
  passed.values = {{"version", "NetApp Release 8.1 7-Mode: Thu Mar 29"}, {"x", "1 & 2"}};
  // Used for both parses in this test, so the second must overwrite the passed state left by the
  // first.
  OntapiReply parsed;
  std::string error;
  ASSERT_TRUE(ParseReplyXml(BuildReplyXml(passed), parsed, error)) << error;
  EXPECT_TRUE(parsed.passed);
  EXPECT_EQ(parsed.values, passed.values);
  EXPECT_EQ(parsed.ChildValue("version"), "NetApp Release 8.1 7-Mode: Thu Mar 29");
  // A missing name gives the empty string, so ChildValue alone cannot tell a missing value from an
  // empty one.
  EXPECT_EQ(parsed.ChildValue("missing"), "");

  // The passed flag is not set here: the check below relies on a new reply starting as not passed.
  OntapiReply failed;
  failed.reason = "Policy name p not found";
  failed.errnoValue = 13001;
  ASSERT_TRUE(ParseReplyXml(BuildReplyXml(failed), parsed, error)) << error;
  EXPECT_FALSE(parsed.passed);
  EXPECT_EQ(parsed.reason, "Policy name p not found");
  EXPECT_EQ(parsed.errnoValue, 13001);
}

TEST(OntapiXml, ReadsRepliesAsFilersWriteThem) {
  // Differs in form from the round trips: an XML declaration, a DOCTYPE, single and double quotes
  // mixed, and a line break between tags. A DOCTYPE that merely names an external DTD has to be
  // accepted; one that declares entities is refused in a later test.
  const std::string xml =
      "<?xml version='1.0' encoding='UTF-8' ?>\n"
      "<!DOCTYPE netapp SYSTEM 'file:/etc/netapp_filer.dtd'>\n"
      "<netapp version='1.1' xmlns='http://www.netapp.com/filer/admin'>\n"
      "<results status=\"passed\"><version>NetApp Release 8.1 7-Mode: x</version>"
      "<is-clustered>false</is-clustered></results></netapp>";
  OntapiReply reply;
  std::string error;
  ASSERT_TRUE(ParseReplyXml(xml, reply, error)) << error;
  EXPECT_TRUE(reply.passed);
  EXPECT_EQ(reply.ChildValue("version"), "NetApp Release 8.1 7-Mode: x");
  EXPECT_EQ(reply.ChildValue("is-clustered"), "false");
}

TEST(OntapiXml, RepliesKeepTheirNestedRecords) {
  const std::string xml =
      "<netapp version='1.1' xmlns='http://www.netapp.com/filer/admin'><results status=\"passed\">"
      "<cifs-shares><cifs-share-info><share-name>vol0</share-name><mount-point>/vol/vol0</mount-point>"
      "</cifs-share-info><cifs-share-info><share-name>a&amp;b</share-name><mount-point>/vol/x</mount-point>"
      "</cifs-share-info></cifs-shares><records>2</records></results></netapp>";
  OntapiReply reply;
  std::string error;
  ASSERT_TRUE(ParseReplyXml(xml, reply, error)) << error;
  // Asserted, not just expected, because the indexing below would run past the end of a shorter
  // list. The same holds for the children.
  ASSERT_EQ(reply.elements.size(), 2u);
  // Refers into reply, so reply must not be parsed into again while shares is in use.
  const OntapiElement& shares = reply.elements[0];
  EXPECT_EQ(shares.name, "cifs-shares");
  ASSERT_EQ(shares.children.size(), 2u);
  EXPECT_EQ(shares.children[0].ChildValue("share-name"), "vol0");
  EXPECT_EQ(shares.children[0].ChildValue("mount-point"), "/vol/vol0");
  EXPECT_EQ(shares.children[1].ChildValue("share-name"), "a&b");
  EXPECT_EQ(shares.children[1].ChildValue("missing"), "");
  EXPECT_EQ(reply.elements[1].text, "2");
  // ChildValue on the reply looks among the direct children of results, where records stands
  // beside cifs-shares.
  EXPECT_EQ(reply.ChildValue("records"), "2");
}

TEST(OntapiXml, RefusesWhatIsNotAReply) {
  const char* cases[] = {
      "",
      "not xml at all",
      "<netapp><results status=\"passed\">",                          // cut off
      "<other><results status=\"passed\"/></other>",                  // wrong root
      "<netapp version='1.1'></netapp>",                              // no results
      "<netapp><results/></netapp>",                                  // no status
      "<netapp><results status=\"maybe\"/></netapp>",                 // unknown status
      "<!DOCTYPE netapp [<!ENTITY big \"xxxxxxxx\">]>"                // entity declarations
      "<netapp><results status=\"passed\"><v>&big;</v></results></netapp>",
  };
  for (const char* xml : cases) {
    // Both objects are new for each case, so an error text left by an earlier case cannot satisfy
    // the check for a message.
    OntapiReply reply;
    std::string error;
    EXPECT_FALSE(ParseReplyXml(xml, reply, error)) << xml;
    EXPECT_FALSE(error.empty()) << xml;
  }
}

TEST(OntapiXml, DoesNotLoadExternalEntities) {
  // The system identifier names a local file that is not DTD markup. The reply must parse with its
  // own text, whatever that file holds.
  const std::string xml =
      "<!DOCTYPE netapp SYSTEM \"file:///etc/passwd\">"
      "<netapp><results status=\"passed\"><v>plain</v></results></netapp>";
  OntapiReply reply;
  std::string error;
  ASSERT_TRUE(ParseReplyXml(xml, reply, error)) << error;
  EXPECT_EQ(reply.ChildValue("v"), "plain");
}

TEST(OntapiXml, RefusesRequestWithoutApiElement) {
  OntapiRequest request;
  std::string error;
  EXPECT_FALSE(ParseRequestXml("<netapp version='1.3'/>", request, error));
  // The child alone would be a valid API element; the wrong root name is what makes this fail.
  EXPECT_FALSE(ParseRequestXml("<foo><system-get-info/></foo>", request, error));
  ASSERT_TRUE(ParseRequestXml("<netapp version='1.3'><system-get-info/></netapp>", request, error)) << error;
  EXPECT_EQ(request.api, "system-get-info");
  EXPECT_TRUE(request.args.empty());
}

}  // namespace

namespace {

// Puts both arguments in verbatim, without escaping. The attributes follow the status value
// directly, so a non-empty string must begin with a space, as the output of Attributes does.
std::string Reply(const std::string& inside, const std::string& resultsAttributes = "") {
  return "<netapp version='1.1' xmlns='http://www.netapp.com/filer/admin'><results status=\"passed\"" +
         resultsAttributes + ">" + inside + "</results></netapp>";
}

// Reserves the full size first, since the callers ask for up to 600,000 copies; a count of 0 gives
// an empty string.
std::string Repeat(const std::string& part, size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

// Numbers the names because XML forbids the same attribute twice on one element: 2 gives a0 and
// a1. The quoted value contains both '>' and '=', so a scan that ended the tag at the first '>' or
// counted equals signs would get the wrong number.
std::string Attributes(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += " a" + std::to_string(i) + "='x>=y'";
  return out;
}

// Replies no filer sends are refused with a clear error before a tree is
// built for them; the largest real ones, and markup that only looks like
// elements or attributes, still parse.
TEST(OntapiXml, RefusesRepliesPastTheNodeLimits) {
  struct Refused {
    const char* what;
    std::string xml;
    const char* error;
  };
  // The limits are tried from just above, 257 against 256, and from well above, 600,000 against
  // 500,000. The second case puts the attributes on results itself, which the limit must cover
  // too. Deep nesting has only about 5,000 elements, below the element limit, so its refusal comes
  // as an XML error instead.
  const Refused refused[] = {
      {"257 attributes on one element", Reply("<v" + Attributes(257) + "/>"),
       "more than 256 attributes on one element"},
      {"on results", Reply("", Attributes(300)), "more than 256 attributes on one element"},
      {"600,000 empty elements", Reply(Repeat("<e/>", 600'000)), "more than 500000 elements"},
      // Kept: nesting past the parser's depth limit, entity declarations.
      {"deep nesting", Reply(Repeat("<d>", 5'000) + Repeat("</d>", 5'000)), "Invalid XML"},
      {"entity declared", "<!DOCTYPE netapp [<!ENTITY e \"x\">]>" + Reply("<v>&e;</v>"),
       "entity declarations are not accepted"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    OntapiReply reply;
    // A marker value: a refused reply must leave the caller's object as it was.
    reply.reason = "untouched";
    std::string error;
    EXPECT_FALSE(ParseReplyXml(c.xml, reply, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(reply.reason, "untouched");
  }

  // Each share is five elements, the record and its four fields, so 20,000 copies make 100,000,
  // well below the limit of 500,000.
  const std::string share =
      "<cifs-share-info><share-name>s</share-name><mount-point>/vol/v</mount-point>"
      "<description>d</description><umask>0</umask></cifs-share-info>";
  // The comment and the CDATA section each hold 600,000 pieces that look like tags, so counting
  // either as elements would pass the limit of 500,000. None of the repeated pieces contains the
  // sequence that would close its section early.
  const std::string lookAlikes = "<!-- " + Repeat("<x a=1 b=2>", 600'000) + " -->" + "<![CDATA[" +
                                 Repeat("<y=>", 600'000) + "]]>" + "<?pi " + Repeat("<z=>", 1'000) + "?>";
  // The first entry has exactly 256 attributes, which shows that the limit itself is still
  // allowed.
  const std::string accepted[] = {
      Reply("<v" + Attributes(256) + "/>"),
      Reply("<cifs-shares>" + Repeat(share, 20'000) + "</cifs-shares>"),  // 100,001 elements in all
      Reply("<v>" + lookAlikes + "</v>"),
  };
  for (const std::string& xml : accepted) {
    OntapiReply reply;
    std::string error;
    EXPECT_TRUE(ParseReplyXml(xml, reply, error)) << error;
  }
}

}  // namespace
