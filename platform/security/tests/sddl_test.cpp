/*
 * Checks that SDDL text and SecurityDescriptor values convert into each other without loss.
 * Several tests go through Parsed and Written, which turn text into a descriptor and back and
 * record a failure on the way; the tests of refusals call ParseSddl and WriteSddl directly, since
 * there a failed Result is the wanted outcome. The parser accepts more spellings than the writer
 * produces, so some tests compare text and others compare descriptors. Both directions must also
 * leave their output argument alone when they fail.
 */
#include "platform/security/Sddl.h"

#include <gtest/gtest.h>

#include <random>

namespace platform::security {
namespace {

// The optional is dereferenced unchecked, so the text must be one that Sid::Parse accepts.
Sid S(const char* text) { return *Sid::Parse(text); }

// EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failed parse the caller therefore still gets a descriptor and
// goes on.
SecurityDescriptor Parsed(const std::string& text, const SddlOptions& options = {}) {
  SecurityDescriptor sd;
  Result r = ParseSddl(text, &sd, options);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return sd;
}

std::string Written(const SecurityDescriptor& sd, const SddlOptions& options = {}) {
  std::string text;
  Result r = WriteSddl(sd, &text, options);
  EXPECT_TRUE(r.ok()) << r.error();
  return text;
}

TEST(SddlTest, RoundTripsWhatWindowsWrites) {
  // Each text must already be in the writer's own spelling, since the comparison is on characters:
  // flags and rights in its order, hex in lower case. A right given as "FRFX" would fail here
  // because it comes back as "0x1200a9".
  const char* texts[] = {
      "",
      "D:",
      "D:NO_ACCESS_CONTROL",
      "D:(A;;FR;;;WD)",
      "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICIID;0x1200a9;;;BU)",
      "D:PARAI(D;OICI;WDWO;;;S-1-5-21-1-2-3-1001)(A;CIIO;GA;;;CO)(A;;GRGX;;;AU)",
      "D:(A;OICINPIOID;FW;;;NS)(A;;FX;;;LS)(D;;SD;;;AN)(A;;RC;;;CG)",
      "O:S-1-5-21-1004336348-1177238915-682003330-1001G:S-1-5-21-1004336348-1177238915-682003330-513D:",
      "S:AI(AU;SAFA;FA;;;WD)",
      "D:(OA;;CR;ab721a53-1e2f-11d0-9819-00aa0040529b;bf967aba-0de6-11d0-a285-00aa003049e2;AU)",
      "D:(XA;;FX;;;WD;(Member_of {SID(BA)}))",
      "D:(XA;;FX;;;WD;(@User.Title == \"a) b\"))",
      "S:(ML;;NW;;;LW)",
      "D:(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;SY)",
      "D:(A;;0x1301bf;;;PU)(A;;0x100000;;;IU)(A;;0x0;;;SU)",
      "O:SYD:(A;;FA;;;AO)(A;;FA;;;SO)(A;;FA;;;NU)(A;;FA;;;BG)(A;;FA;;;OW)",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SecurityDescriptor sd = Parsed(text);
    EXPECT_EQ(Written(sd), text);
  }
}

TEST(SddlTest, ReadsTheValuesOfEachPart) {
  // The second entry gives its mask as a number: 0x20000 is the bit AccessMask::kReadControl, so
  // digits and letters end up in the same field.
  SecurityDescriptor sd = Parsed("O:BAG:SYD:PAI(A;OICI;FA;;;SY)(D;ID;0x20000;;;S-1-5-21-1-2-3-1001)");
  EXPECT_EQ(sd.owner, S("S-1-5-32-544"));
  EXPECT_EQ(sd.group, S("S-1-5-18"));
  ASSERT_TRUE(sd.dacl.has_value());
  EXPECT_FALSE(sd.sacl.has_value());
  EXPECT_TRUE(sd.dacl->isProtected);
  EXPECT_TRUE(sd.dacl->autoInherited);
  EXPECT_FALSE(sd.dacl->autoInheritRequired);
  ASSERT_EQ(sd.dacl->aces.size(), 2u);
  const Ace& a = sd.dacl->aces[0];
  EXPECT_EQ(a.type, AceType::kAccessAllowed);
  EXPECT_EQ(a.flags, AceFlag::kObjectInherit | AceFlag::kContainerInherit);
  EXPECT_EQ(a.mask, 0x1F01FFu);
  EXPECT_EQ(a.sid, S("S-1-5-18"));
  const Ace& d = sd.dacl->aces[1];
  EXPECT_EQ(d.type, AceType::kAccessDenied);
  EXPECT_EQ(d.flags, AceFlag::kInherited);
  EXPECT_EQ(d.mask, AccessMask::kReadControl);
  EXPECT_EQ(d.sid, S("S-1-5-21-1-2-3-1001"));

  // Three states must stay apart: no D: part at all, a null DACL, and a DACL that is present but
  // has no entries. In Windows a null DACL grants everyone access, while an empty one grants
  // nobody any.
  EXPECT_FALSE(Parsed("").dacl.has_value());
  EXPECT_TRUE(Parsed("D:NO_ACCESS_CONTROL").dacl->isNull);
  EXPECT_FALSE(Parsed("D:").dacl->isNull);
}

TEST(SddlTest, RightsFromLettersAndNumbers) {
  struct Case {
    const char* rights;
    uint32_t mask;
    const char* written;
  };
  // A mask equal to a file right is written by that name, others as letter pairs or as hex. FR
  // with FX is 0x120089 | 0x1200A0 = 0x1200A9, which comes back as hex. KA is 0xF003F: the six low
  // bits give CCDCLCSWRPWP and 0xF0000 gives SDRCWDWO. An empty field is a mask of 0 and comes
  // back as "0x0".
  const Case cases[] = {
      {"FA", 0x1F01FF, "FA"},
      {"FR", 0x120089, "FR"},
      {"FW", 0x120116, "FW"},
      {"FX", 0x1200A0, "FX"},
      {"2032127", 0x1F01FF, "FA"},
      {"0x120089", 0x120089, "FR"},
      {"0X1200A0", 0x1200A0, "FX"},
      {"GA", 0x10000000, "GA"},  // generic rights stay generic
      {"GR", 0x80000000, "GR"},
      {"GW", 0x40000000, "GW"},
      {"GX", 0x20000000, "GX"},
      {"GRGX", 0xA0000000, "GRGX"},
      {"RCSDWDWO", 0xF0000, "SDRCWDWO"},
      {"FRFX", 0x1200A9, "0x1200a9"},
      {"KA", 0xF003F, "CCDCLCSWRPWPSDRCWDWO"},
      {"4294967295", 0xFFFFFFFF, "0xffffffff"},
      {"", 0, "0x0"},
      {"0", 0, "0x0"},
      {"fa", 0x1F01FF, "FA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    SecurityDescriptor sd = Parsed(std::string("D:(A;;") + c.rights + ";;;WD)");
    ASSERT_EQ(sd.dacl->aces.size(), 1u);
    EXPECT_EQ(sd.dacl->aces[0].mask, c.mask);
    EXPECT_EQ(Written(sd), std::string("D:(A;;") + c.written + ";;;WD)");
  }
}

TEST(SddlTest, AliasesMapToTheirSids) {
  struct Case {
    const char* alias;
    const char* sid;
  };
  // Both directions are checked for each row, so a SID may not stand here under two aliases:
  // SidToSddl can give back just one. RC is also a letter pair for a right; the field it stands in
  // decides which is meant.
  const Case cases[] = {
      {"BA", "S-1-5-32-544"}, {"SY", "S-1-5-18"},      {"WD", "S-1-1-0"},      {"AU", "S-1-5-11"},
      {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},       {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"},
      {"PU", "S-1-5-32-547"}, {"AO", "S-1-5-32-548"},  {"SO", "S-1-5-32-549"}, {"NS", "S-1-5-20"},
      {"LS", "S-1-5-19"},     {"NU", "S-1-5-2"},       {"IU", "S-1-5-4"},      {"SU", "S-1-5-6"},
      {"AN", "S-1-5-7"},      {"PS", "S-1-5-10"},      {"ED", "S-1-5-9"},      {"RC", "S-1-5-12"},
      {"BO", "S-1-5-32-551"}, {"RE", "S-1-5-32-552"},  {"RU", "S-1-5-32-554"}, {"RD", "S-1-5-32-555"},
      {"NO", "S-1-5-32-556"}, {"LW", "S-1-16-4096"},   {"HI", "S-1-16-12288"}, {"OW", "S-1-3-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    EXPECT_EQ(SidFromSddl(c.alias), S(c.sid));
    EXPECT_EQ(SidToSddl(S(c.sid)), c.alias);
  }
  // A SID without an alias is written in full, and an unknown alias gives nullopt rather than some
  // default SID.
  EXPECT_EQ(SidToSddl(S("S-1-5-21-1-2-3-1001")), "S-1-5-21-1-2-3-1001");
  EXPECT_FALSE(SidFromSddl("QQ").has_value());
}

TEST(SddlTest, DomainAliasesNeedTheDomain) {
  SecurityDescriptor sd;
  // DA is relative to a domain, so without options.domainSid the parse must fail, with a message
  // that says what is lacking.
  Result r = ParseSddl("O:DAD:(A;;FA;;;DU)", &sd);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("needs the domain SID"), std::string::npos);

  SddlOptions options;
  // An alias adds its last part to the domain SID: DA becomes S-1-5-21-10-20-30 plus 512, DU plus
  // 513, LA plus 500 and EA plus 519.
  options.domainSid = S("S-1-5-21-10-20-30");
  sd = Parsed("O:DAG:DUD:(A;;FA;;;LA)(A;;FR;;;EA)", options);
  EXPECT_EQ(sd.owner, S("S-1-5-21-10-20-30-512"));
  EXPECT_EQ(sd.group, S("S-1-5-21-10-20-30-513"));
  EXPECT_EQ(sd.dacl->aces[0].sid, S("S-1-5-21-10-20-30-500"));
  EXPECT_EQ(sd.dacl->aces[1].sid, S("S-1-5-21-10-20-30-519"));  // root domain falls back to the domain
  EXPECT_EQ(Written(sd, options), "O:DAG:DUD:(A;;FA;;;LA)(A;;FR;;;EA)");
  // Without the domain the writer keeps the full SIDs, which read back alike.
  std::string plain = Written(sd);
  EXPECT_EQ(plain,
            "O:S-1-5-21-10-20-30-512G:S-1-5-21-10-20-30-513D:(A;;FA;;;S-1-5-21-10-20-30-500)"
            "(A;;FR;;;S-1-5-21-10-20-30-519)");
  EXPECT_EQ(Parsed(plain), sd);

  // With a root domain given, EA is built on it and not on domainSid, which is still set in the
  // same options.
  options.rootDomainSid = S("S-1-5-21-7-8-9");
  EXPECT_EQ(Parsed("D:(A;;FA;;;EA)", options).dacl->aces[0].sid, S("S-1-5-21-7-8-9-519"));
}

TEST(SddlTest, TolerantForms) {
  // Parts in any order, blanks between parts and entries, lower case letters.
  SecurityDescriptor expected = Parsed("O:BAG:SYD:PAI(A;OICI;FA;;;BA)(A;;FR;;;BU)S:(AU;FA;FA;;;WD)");
  // The comparison is on descriptors, so the order of the parts must leave no trace in the result.
  EXPECT_EQ(Parsed("  S:(AU;FA;FA;;;WD) D:PAI(A;OICI;FA;;;BA) (A;;FR;;;BU)  G:SY O:BA "), expected);
  EXPECT_EQ(Parsed("o:bag:syd:pai(a;oici;fa;;;ba)(a;;fr;;;bu)s:(au;fa;fa;;;wd)"), expected);
  // GUID digits are stored in lower case, so equal GUIDs compare equal as strings.
  EXPECT_EQ(Parsed("D:(OA;;CR;AB721A53-1E2F-11D0-9819-00AA0040529B;;WD)").dacl->aces[0].objectGuid,
            "ab721a53-1e2f-11d0-9819-00aa0040529b");
  // The flags add up to 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x40 + 0x80 = 0xDF. The bit left out,
  // 0x20, is the one the writer must refuse in WriterRefusesValuesWithoutText.
  EXPECT_EQ(Parsed("D:(A;OICINPIOIDSAFA;FA;;;WD)").dacl->aces[0].flags, 0xDF);
}

TEST(SddlTest, RefusesMalformedText) {
  // 0x100000000 and 4294967296 are both 2^32, the first value past a 32-bit mask. The entry for DA
  // is well formed and fails because no domain is given. A GUID or a condition on a plain A entry
  // is refused even when it is valid in itself.
  const char* bad[] = {
      "O:",
      "O:B",
      "O:XX",
      "O:S-1-5-",
      "O:S-2-5-18",
      "O:BAO:SY",
      "D:D:",
      "X:BA",
      "BA",
      "O:BAx",
      "D:(A;;FA;;;BA",
      "D:(A;;FA;;BA)",
      "D:(A;;FA;;;BA;)",
      "D:(A;;FA)",
      "D:(",
      "D:()",
      "D:(Q;;FA;;;BA)",
      "D:(;;FA;;;BA)",
      "D:(A;XX;FA;;;BA)",
      "D:(A;O;FA;;;BA)",
      "D:(A;;FAX;;;BA)",
      "D:(A;;QQ;;;BA)",
      "D:(A;;0x100000000;;;BA)",
      "D:(A;;4294967296;;;BA)",
      "D:(A;;0xZZ;;;BA)",
      "D:(A;;0x;;;BA)",
      "D:(A;;12FA;;;BA)",
      "D:(A;;FA;;;)",
      "D:(A;;FA;;;QQ)",
      "D:(A;;FA;;;S-1-5-32-544-)",
      "D:(A;;FA;;;BA)(",
      "D:(A;;FA;;;BA)x",
      "D:(A;;FA;;;BA))",
      "D:NO_ACCESS_CONTROL(A;;FA;;;BA)",
      "D:(A;;FA;ab721a53-1e2f-11d0-9819-00aa0040529b;;BA)",
      "D:(OA;;FA;not-a-guid;;BA)",
      "D:(OA;;FA;ab721a53-1e2f-11d0-9819-00aa0040529;;BA)",
      "D:(A;;FA;;;BA;(x))",
      "D:(XA;;FA;;;WD;(unbalanced)",
      "D:(XA;;FA;;;WD;(\"a))",
      "D:(XA;;FA;;;WD;x)",
      "D:(A;;FA;;;DA)",
      "D:(A;;FA;;;BA)G",
      "D:(A;(;FA;;;BA)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    SecurityDescriptor sd;
    // A preset owner shows whether a failing parse wrote to its output before it found the error.
    sd.owner = S("S-1-5-18");
    Result r = ParseSddl(text, &sd);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(sd.owner, S("S-1-5-18"));  // untouched on failure
    EXPECT_FALSE(sd.dacl.has_value());
  }
}

TEST(SddlTest, WriterRefusesValuesWithoutText) {
  // Gives the entry a valid SID, so that the SID cannot be the reason for a refusal.
  auto withAce = [](Ace ace) {
    SecurityDescriptor sd;
    sd.dacl.emplace();
    ace.sid = S("S-1-1-0");
    sd.dacl->aces.push_back(ace);
    return sd;
  };
  Ace noType;
  noType.type = 4;
  Ace noFlag;
  noFlag.flags = 0x20;
  Ace guidOnPlain;
  guidOnPlain.objectGuid = "ab721a53-1e2f-11d0-9819-00aa0040529b";
  Ace badGuid;
  badGuid.type = AceType::kAccessAllowedObject;
  badGuid.objectGuid = "ab721a53";
  Ace conditionOnPlain;
  conditionOnPlain.applicationData = "(x)";
  Ace unbalanced;
  unbalanced.type = AceType::kAccessAllowedCallback;
  unbalanced.applicationData = "(x";
  std::vector<SecurityDescriptor> bad = {withAce(noType), withAce(noFlag), withAce(guidOnPlain),
                                         withAce(badGuid), withAce(conditionOnPlain), withAce(unbalanced)};
  // A null DACL is written as NO_ACCESS_CONTROL, which leaves no place for entries; the parser
  // refuses the same mix.
  SecurityDescriptor nullWithAces = withAce(Ace{});
  nullWithAces.dacl->isNull = true;
  bad.push_back(nullWithAces);
  SecurityDescriptor longSid;
  // The parts are filled in by hand because Sid::Parse takes at most 15 sub-authorities and would
  // not deliver a SID with 16.
  longSid.owner = S("S-1-5");
  longSid.owner->subAuthorities.assign(16, 1);
  bad.push_back(longSid);

  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    std::string text = "kept";
    EXPECT_FALSE(WriteSddl(bad[i], &text).ok());
    EXPECT_EQ(text, "kept");
  }
}

// Every prefix and a few thousand mutations of a rich text: the parser
// either fails or gives a descriptor that writes and reads back the same.
TEST(SddlTest, DamagedTextNeverBreaksTheParser) {
  const std::string good =
      "O:S-1-5-21-1-2-3-500G:SYD:PARAI(A;OICIID;FA;;;SY)(D;;0x1301bf;;;S-1-5-21-1-2-3-1001)"
      "(OA;CI;CR;ab721a53-1e2f-11d0-9819-00aa0040529b;;AU)(XA;;FX;;;WD;(Member_of {SID(BA)}))"
      "S:AI(AU;SAFA;FA;;;WD)(ML;;NW;;;LW)";
  // ASSERT returns from the lambda alone, so after a failure the remaining texts are still tried.
  // Rejected text passes at once; accepted text is compared as descriptors, because damage may
  // leave a valid text in another spelling than the writer's.
  auto check = [](const std::string& text) {
    SecurityDescriptor sd;
    if (!ParseSddl(text, &sd).ok()) return;
    std::string written;
    ASSERT_TRUE(WriteSddl(sd, &written).ok()) << text;
    SecurityDescriptor again;
    ASSERT_TRUE(ParseSddl(written, &again).ok()) << written;
    EXPECT_EQ(again, sd) << text;
  };
  // The bound is inclusive, so both the empty text and the undamaged one are covered.
  for (size_t n = 0; n <= good.size(); ++n) check(good.substr(0, n));

  // The C++ standard fixes the output of std::mt19937, so this seed gives the same numbers on each
  // run and a failure can be repeated.
  std::mt19937 rng(12345);
  const std::string alphabet = "()[];:-SODGAx0123456789aF \"{}";
  for (int i = 0; i < 5000; ++i) {
    std::string text = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        // Near the end of the text erase takes what is left if that is less than the drawn 1 to 8
        // characters.
        case 1: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
      // The next edit takes rng() % text.size(), which must not divide by zero.
      if (text.empty()) text = "D:";
    }
    check(text);
  }
}

}  // namespace
}  // namespace platform::security
