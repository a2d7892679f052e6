#include "solvane_build_config.h"

#include <gtest/gtest.h>

#include <string_view>

// The version text is what the updater compares against the feed; a mismatch with the
// version block would make every update look new.
TEST(BuildConfig, VersionMatchesTheVersionBlock) {
    EXPECT_EQ(std::string_view(solvane::build::kVersion), "1.2.1+6");
    EXPECT_EQ(std::string_view(solvane::build::kUpdateFeedPath), "/updates/appcast-windows.xml");
    EXPECT_EQ(std::string_view(solvane::build::kUpdatePublicKey).size(), 44u);
}
