// Start-up's free-disk rule.
#include <gtest/gtest.h>

#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/shell/ConsoleStartup.h"

namespace {

TEST(FreeDiskSpace, WholeMebibytesOfFiftyOrMore) {
  constexpr uint64_t kMiB = 1024 * 1024;
  struct Case {
    uint64_t bytes;
    bool enough;
  } cases[] = {
      {50 * kMiB, true}, {50 * kMiB - 1, false}, {51 * kMiB - 1, true}, {0, false}, {uint64_t(1) << 40, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEnoughFreeSpace(c.bytes), c.enough) << c.bytes;
}

TEST(FreeDiskSpace, AVolumeOfTheSystemRootEvenBeforeItExists) {
  platform::paths::TestSysRoot root;
  const uint64_t here = FreeBytesOfVolume(root.path());
  EXPECT_GT(here, 0u);
  // A root not made yet is measured on the volume that will hold it.
  const uint64_t later = FreeBytesOfVolume(root.path() + "/not/made/yet");
  EXPECT_GT(later, 0u);
  EXPECT_LT(later > here ? later - here : here - later, uint64_t(64) << 20);  // the same volume, give or take
}

}  // namespace
