/*
 * Checks how event times become seconds and when a second event counts as a repeat of one already
 * in a BatchMap. The tests build nodes with Event(), offer them to AddEventIfNotDuplicate with a
 * hold time of 10 seconds, and look at its result and at the map's size or order. The maps are
 * local to a test or case, so no event carries over.
 */
#include "server/DuplicateFilter.h"

#include <gtest/gtest.h>

namespace {

// The host, process and client ids are fixed and the other values have defaults, so two nodes
// differ just in what a case passes.
EventNode Event(const std::string& time, const std::string& path = "\\\\f\\s\\a.txt", const std::string& code = "R",
                const std::string& rename = "", int user = 4) {
  EventNode node;
  node.time = "'" + time + "'";
  node.path = path;
  node.eventCode = code;
  node.status = GetEventStatus(code);
  node.renamePath = rename;
  node.hostId = 1;
  node.processId = 2;
  node.clientHostId = 3;
  node.userId = user;
  return node;
}

TEST(DuplicateFilter, ParsesEventTimes) {
  const auto base = ParseEventTime("'2024-05-06T07:08:09'");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(ParseEventTime("2024-05-06T07:08:19"), *base + 10);
  EXPECT_EQ(ParseEventTime("'2024-5-6T7:8:9'"), base);
  EXPECT_EQ(ParseEventTime("'2024-05-07T07:08:09'"), *base + 86400);
  EXPECT_EQ(ParseEventTime("'2024-03-01T00:00:00'").value() - ParseEventTime("'2024-02-28T00:00:00'").value(),
            2 * 86400);  // leap year
  // An impossible month, day or hour gives no value instead of rolling over into the next one, and
  // a blank in place of the "T" is refused too.
  for (const char* bad : {"Invalid DateTime", "", "'2024-13-01T00:00:00'", "'2023-02-29T00:00:00'",
                          "'2024-05-06T24:00:00'", "'2024-05-06 07:08:09'"}) {
    EXPECT_FALSE(ParseEventTime(bad).has_value()) << bad;
  }
}

// The hold time is inclusive: a gap of exactly 10 s is dropped, 11 s is kept. An event whose time
// can't be read has no gap to measure and is kept.
TEST(DuplicateFilter, DropsRepeatsWithinTheHoldTimeInEitherDirection) {
  struct Case {
    const char* name;
    EventNode second;
    bool kept;
  } cases[] = {
      {"10 s later", Event("2024-05-06T07:08:19"), false},
      {"11 s later", Event("2024-05-06T07:08:20"), true},
      {"10 s earlier", Event("2024-05-06T07:07:59"), false},
      {"an hour earlier", Event("2024-05-06T06:08:09"), true},
      {"path differs in case only", Event("2024-05-06T07:08:10", "\\\\f\\s\\A.txt"), true},
      {"other user", Event("2024-05-06T07:08:10", "\\\\f\\s\\a.txt", "R", "", 5), true},
      {"other code", Event("2024-05-06T07:08:10", "\\\\f\\s\\a.txt", "W"), true},
      {"other rename path", Event("2024-05-06T07:08:10", "\\\\f\\s\\a.txt", "R", "\\\\f\\s\\b.txt"), true},
      {"unreadable time", Event("Invalid DateTime"), true},
  };
  // A new map for each case leaves the first event as the only one to compare with.
  for (const Case& c : cases) {
    BatchMap map;
    ASSERT_TRUE(AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:09"), 10));
    EXPECT_EQ(AddEventIfNotDuplicate(map, c.second, 10), c.kept) << c.name;
    EXPECT_EQ(map.size(), c.kept ? 2u : 1u) << c.name;
  }
}

TEST(DuplicateFilter, CreateEventsAreDuplicatesOnlyWhenDenied) {
  BatchMap map;
  ASSERT_TRUE(AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:09", "\\\\f\\s\\n", "CRZ"), 10));
  EXPECT_TRUE(AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:10", "\\\\f\\s\\n", "CRZ"), 10));

  BatchMap denied;
  ASSERT_TRUE(AddEventIfNotDuplicate(denied, Event("2024-05-06T07:08:09", "\\\\f\\s\\n", "!CRZ"), 10));
  // The rename path differs here and the event is still dropped, while for "R" above a different
  // rename path keeps it.
  EXPECT_FALSE(AddEventIfNotDuplicate(denied, Event("2024-05-06T07:08:10", "\\\\f\\s\\n", "!CRZ", "\\\\x"), 10));
}

TEST(DuplicateFilter, KeepsArrivalOrderWithinAPath) {
  BatchMap map;
  AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:09", "\\\\f\\b", "R"), 10);
  AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:09", "\\\\f\\a", "W"), 10);
  AddEventIfNotDuplicate(map, Event("2024-05-06T07:08:09", "\\\\f\\b", "W"), 10);
  std::vector<std::string> order;
  // The map sorts by path, so "a" comes before "b" although it arrived second; the two "b" events
  // stay R, then W.
  for (const auto& [key, node] : map) order.push_back(node.path + " " + node.eventCode);
  EXPECT_EQ(order, (std::vector<std::string>{"\\\\f\\a W", "\\\\f\\b R", "\\\\f\\b W"}));
}

}  // namespace
