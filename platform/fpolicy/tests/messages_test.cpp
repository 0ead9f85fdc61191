/*
 * Encodes the FPolicy messages to field lists and decodes them again, without a socket or a frame.
 * The tests fix the number of fields for each version and operation, and check that a decoder
 * refuses a list with a field missing, added or of the wrong type. That strictness keeps the two
 * versions from being mistaken for each other.
 */
#include <gtest/gtest.h>

#include "platform/fpolicy/FilerFacts.h"
#include "platform/fpolicy/FpolicyMessages.h"

using namespace platform::fpolicy;

TEST(FpolicyMessagesTest, RegisterCarriesThePipeNameOnlyInVersion2) {
  RegisterRequest r;
  r.registrationId = 3;
  r.operationMask = 0x30062F7;
  r.policyName = "pol";
  r.serverIdentity = "\\\\AGENT\\CORP\\size_and_owner=true,version2=true";
  r.callbackPipeName = "ntapfprq_pol";
  r.callbackAddress = "127.0.0.1:4000";
  r.callbackKey = "00ff";
  FieldList v1 = EncodeRegister(r, false);
  FieldList v2 = EncodeRegister(r, true);
  EXPECT_EQ(v1.size(), 8u);
  EXPECT_EQ(v2.size(), 9u);
  RegisterRequest back;
  ASSERT_TRUE(DecodeRegister(v2, true, &back));
  EXPECT_EQ(back.registrationId, 3);
  EXPECT_EQ(back.one, 1);
  EXPECT_EQ(back.zero, 0);
  EXPECT_EQ(*back.callbackPipeName, "ntapfprq_pol");
  EXPECT_EQ(*back.callbackAddress, "127.0.0.1:4000");
  // back still holds the pipe name from the version 2 decode, so the null checked next shows that
  // decoding clears what version 1 does not carry.
  ASSERT_TRUE(DecodeRegister(v1, false, &back));
  EXPECT_FALSE(back.callbackPipeName);
  // A version's fields do not pass as the other's.
  EXPECT_FALSE(DecodeRegister(v1, true, &back));
  EXPECT_FALSE(DecodeRegister(v2, false, &back));

  int32_t result = -1, handle = -1;
  ASSERT_TRUE(DecodeRegisterReply(EncodeRegisterReply(0, true, 42), true, &result, &handle));
  EXPECT_EQ(handle, 42);
  // The version 1 reply leaves out the handle 42, so a version 2 reader must refuse it rather than
  // report a stale handle.
  EXPECT_FALSE(DecodeRegisterReply(EncodeRegisterReply(0, false, 42), true, &result, &handle));
}

TEST(FpolicyMessagesTest, ScreenRequestV2ArmsFollowTheOperation) {
  ScreenRequestV2Params base;
  base.requestId = 12;
  base.clientAddress = "10.1.2.3";
  base.clientSid = {28, "S-1-5-21-1-2-3-1001"};
  base.path = "\\vol\\vol0\\a.txt";
  base.displayPath = "\\\\FAS01\\vol\\vol0\\a.txt";

  struct Case {
    uint32_t op;
    // The last case contains the bit of the first, 0x1, but has no arm fields: the arm follows the
    // whole operation value, not single bits.
    size_t armFields;
  } cases[] = {{0x1, 3}, {0x2000, 2}, {0x200, 5}, {0x4, 6}, {0x40, 6}, {0x400, 6}, {0x2, 0}, {0x02000001, 0}};
  for (const Case& c : cases) {
    ScreenRequestV2Params r = base;
    r.operation = c.op;
    // Arm members are set for every operation, though only those of its own arm may be written.
    // For 0x200 that gives 17 common fields plus 5, so 22.
    r.securityFlags = 0x9;
    r.ownerSid = {0, "S-1-5-32-544"};
    r.renamePath = "\\vol\\vol0\\b.txt";
    // This offset needs more than 32 bits, so an arm that carries it must use an int64 field.
    r.readOffset = 1LL << 40;
    FieldList f = EncodeScreenV2(r);
    EXPECT_EQ(f.size(), 17u + c.armFields) << std::hex << c.op;
    ScreenRequestV2Params back;
    ASSERT_TRUE(DecodeScreenV2(f, &back)) << std::hex << c.op;
    EXPECT_EQ(back.operation, c.op);
    EXPECT_EQ(back.requestId, 12);
    EXPECT_EQ(*back.clientSid.sid, "S-1-5-21-1-2-3-1001");
    // The lists are compared, not the structs, because members outside the arm are not sent and
    // come back unset.
    EXPECT_EQ(EncodeScreenV2(back), f);
    // A missing arm member or one too many is refused.
    FieldList shorter(f.begin(), f.end() - 1);
    EXPECT_FALSE(DecodeScreenV2(shorter, &back)) << std::hex << c.op;
    FieldList longer = f;
    longer.push_back(Field::Int32(0));
    EXPECT_FALSE(DecodeScreenV2(longer, &back)) << std::hex << c.op;
  }
}

TEST(FpolicyMessagesTest, DecodersRefuseWrongTypes) {
  ScreenRequestV1Params v1;
  v1.displayPath = "\\\\F\\a";
  FieldList f = EncodeScreenV1(v1);
  ScreenRequestV1Params back;
  ASSERT_TRUE(DecodeScreenV1(f, &back));
  EXPECT_FALSE(back.clientAddress);  // null stays null
  f[2] = Field::Int32(0);            // an int where the client address belongs
  EXPECT_FALSE(DecodeScreenV1(f, &back));

  CompletionRequest c{5, 0, "\\\\?\\UNC\\F\\a", "", 9};
  CompletionRequest cb;
  ASSERT_TRUE(DecodeCompletion(EncodeCompletion(c, true), true, &cb));
  EXPECT_EQ(cb.filerHandle, 9);
  // Version 1 has no filer handle, so its list is too short for the version 2 decoder.
  EXPECT_FALSE(DecodeCompletion(EncodeCompletion(c, false), true, &cb));

  int32_t h = 0;
  // Version 1 calls carry no handle, so an empty list is right there and an error in version 2.
  EXPECT_TRUE(DecodeHandle({}, false, &h));
  EXPECT_FALSE(DecodeHandle({}, true, &h));
  EXPECT_FALSE(DecodeHandle({Field::Int64(1)}, true, &h));
  // Both calls have three fields; the type of the third, a string here and an int32 in the no-op
  // call, differs.
  EXPECT_TRUE(DecodeZeroReplyCall({Field::Int32(1), Field::Int32(2), Field::String(std::nullopt)}));
  EXPECT_FALSE(DecodeZeroReplyCall({Field::Int32(1), Field::Int32(2)}));
  EXPECT_TRUE(DecodeNoOpCall({Field::Int32(1), Field::Int32(2), Field::Int32(3)}));

  std::string s;
  EXPECT_FALSE(FactsWire::ReadLookupSidCall({Field::String(std::nullopt)}, &s));  // a null where a text is needed
}
