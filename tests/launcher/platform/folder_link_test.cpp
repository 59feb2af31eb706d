// Folder links: made to point at the folder (as readlink reports), seen as links even when dangling,
// and a failure with the system's reason when the name is taken.
#include "launcher/platform/folder_link.h"

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;

namespace {

TEST(FolderLink, MadeSeenAndRefused) {
    test_support::ScratchDir dir;
    fs::create_directories(dir / "target" / "inner");
    std::error_code error;
    ASSERT_TRUE(platform::make_folder_link(dir / "link", dir / "target", error)) << error.message();
    EXPECT_EQ(test_support::run_to_end({"/usr/bin/readlink", (dir / "link").string()}).output,
              (dir / "target").string() + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "link" / "inner"));
    EXPECT_TRUE(platform::is_folder_link(dir / "link"));

    ASSERT_TRUE(platform::make_folder_link(dir / "dangling", dir / "nowhere", error));
    EXPECT_TRUE(platform::is_folder_link(dir / "dangling"));
    EXPECT_FALSE(platform::is_folder_link(dir / "target"));
    EXPECT_FALSE(platform::is_folder_link(dir / "missing"));

    EXPECT_FALSE(platform::make_folder_link(dir / "target", dir / "inner", error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
}

}  // namespace
