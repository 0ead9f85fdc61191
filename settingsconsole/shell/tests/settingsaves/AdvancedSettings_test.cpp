// The Advanced Settings logic: the time-gap edit's rules, what OK stores
// under the product key, and the time gap written into every reachable audit
// database of the test cluster, each over a connection of its own.
#include <gtest/gtest.h>

#include <future>

#include "settingsconsole/shell/AdvancedSettings.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/TimeGapWriter.h"
#include "SettingsSaveFixture.h"
#include "TimeGapDatabase.h"

namespace {

// An empty optional in the second column means the typed text is left alone; a value is the text
// that replaces it. "250" and "101" fall back to "1", not to the upper limit of 100. "007" is
// tolerated while typing and loses its zeros on leaving. "0" and "" pass both steps unchanged, so
// these rules do not enforce the lower limit; StoreAdvancedSettings refuses those two.
TEST(AdvancedSettingsInput, EditRulesKeepTheGapBetweenOneAndOneHundred) {
  struct Case {
    std::string typed;
    std::optional<std::string> whileTyping;
    std::string afterLeaving;
  };
  for (const Case& c : std::vector<Case>{{"250", "1", "1"},
                                         {"101", "1", "1"},
                                         {"100", std::nullopt, "100"},
                                         {"007", std::nullopt, "7"},
                                         {"0", std::nullopt, "0"},
                                         {"", std::nullopt, ""}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(console::TimeGapAfterChange(c.typed), c.whileTyping);
    EXPECT_EQ(console::TimeGapAfterLeaving(c.typed), c.afterLeaving);
  }
}

class AdvancedSettingsTest : public SettingsSaveTest {};

TEST_F(AdvancedSettingsTest, OkStoresTheGapWithoutLeadingZerosAndRefusesOutOfRange) {
  // Nothing stored yet: the dialog opens with an empty gap (it shows 10) and the mode off.
  const console::AdvancedSettingsDialogValues initial = console::ReadAdvancedSettings();
  EXPECT_EQ(initial.duplicateEntry, "");
  EXPECT_EQ(initial.renameDelete, 0);

  int seconds = 0;
  std::string error;
  // The refused values come first, while the registry is still empty, so the two empty reads show
  // that the range is checked before either value is written, the mode included.
  for (const std::string refused : {"0", "", "101", "000"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(console::StoreAdvancedSettings(refused, true, seconds, error), console::AdvancedSettingsOk::OutOfRange);
    EXPECT_EQ(console::ReadProductRegistryValue("Duplicate Entry"), "");
    EXPECT_EQ(console::ReadProductRegistryValue("Rename-Delete"), "");
  }
  // The zeros are dropped on storing too, without the edit's leaving step, and seconds hands the
  // same 7 back to the caller.
  EXPECT_EQ(console::StoreAdvancedSettings("007", true, seconds, error), console::AdvancedSettingsOk::Stored);
  EXPECT_EQ(seconds, 7);
  EXPECT_EQ(console::ReadProductRegistryValue("Duplicate Entry"), "7");
  EXPECT_EQ(console::ReadProductRegistryValue("Rename-Delete"), "1");
  EXPECT_EQ(console::StoreAdvancedSettings("100", false, seconds, error), console::AdvancedSettingsOk::Stored);
  EXPECT_EQ(console::ReadProductRegistryValue("Rename-Delete"), "0");

  // Command 325 opens the dialog with what is stored.
  struct ShownDialog : FixtureDialog {
    // The registry's factory gives the dialog away in a unique_ptr, so the dialog notes its values
    // in a vector that belongs to the test and outlives it.
    explicit ShownDialog(std::vector<console::DialogValues>& shown)
        : FixtureDialog(console::DialogValues{}), shown_(shown) {}
    int RunModal() override {
      // Taking the values here shows what the dialog held at the moment it would have appeared.
      shown_.push_back(GetValues());
      return console::kIdOk;
    }
    std::vector<console::DialogValues>& shown_;
  };
  std::vector<console::DialogValues> shown;
  console::DialogRegistry dialogs;
  dialogs.Register(console::dialog::kAdvancedSettings, [&] { return std::make_unique<ShownDialog>(shown); });
  console::RunAdvancedSettings(dialogs);
  ASSERT_EQ(shown.size(), 1u);
  const auto* values = std::get_if<console::AdvancedSettingsDialogValues>(&shown[0]);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->duplicateEntry, "100");
  EXPECT_EQ(values->renameDelete, 0);
}

TEST_F(AdvancedSettingsTest, TimeGapReachesEveryAuditDatabaseAndSkipsServersWithoutSettings) {
  VARNEL_REQUIRE_PG();
  TimeGapDatabase first, third;
  ASSERT_TRUE(first.ready()) << first.error();
  ASSERT_TRUE(third.ready()) << third.error();
  ASSERT_TRUE(store_.AddHosts({"fs1", "fs2", "fs3", "fs4"}, {"D", "D", "D", "D"}));
  ASSERT_TRUE(AuditDbInfoFile("fs1").WriteConnection(first.Connection()));
  // fs1 gets a connection timeout only, so its query timeout falls back to 30; fs3 gets no
  // timeouts, and its connection timeout falls back to 60.
  ASSERT_TRUE(AuditDbInfoFile("fs1").WriteTimeouts("5", ""));
  ASSERT_TRUE(AuditDbInfoFile("fs3").WriteConnection(third.Connection()));
  // fs4's database is gone: it fails alone, and the others are still written.
  ASSERT_TRUE(AuditDbInfoFile("fs4").WriteConnection({TimeGapDatabase::Server(), "vtg_no_such_db", "", "", "0"}));

  std::vector<console::TimeGapTarget> targets;
  std::string error;
  ASSERT_TRUE(console::ReadTimeGapTargets(store_, targets, error)) << error;
  // fs2 has no connection stored and drops out. fs4 stays in the list, since a missing database
  // shows up only when the gap is written.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].fileServer, "fs1");
  EXPECT_EQ(targets[0].connectionTimeout, 5);
  EXPECT_EQ(targets[0].queryTimeout, 30);
  EXPECT_EQ(targets[1].fileServer, "fs3");
  EXPECT_EQ(targets[1].connectionTimeout, 60);
  EXPECT_EQ(targets[2].fileServer, "fs4");

  int seconds = 0;
  ASSERT_EQ(console::StoreAdvancedSettings("007", false, seconds, error), console::AdvancedSettingsOk::Stored);
  console::CTimeGapWriter writer;
  std::promise<std::vector<console::TimeGapFailure>> finished;
  writer.Start(targets, seconds, [&](std::vector<console::TimeGapFailure> failures) {
    finished.set_value(std::move(failures));
  });
  // The callback fills a local promise through a reference, so the test has to wait here before
  // leaving the scope. The wait has no time limit and needs the callback to run even when a server
  // fails.
  const std::vector<console::TimeGapFailure> failures = finished.get_future().get();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].fileServer, "fs4");
  EXPECT_FALSE(failures[0].errorText.empty());
  EXPECT_EQ(first.TimeGaps(), "7");
  EXPECT_EQ(third.TimeGaps(), "7");
}

}  // namespace
