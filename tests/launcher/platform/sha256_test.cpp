// File digests against sha256sum, around the 1 MiB piece size, and the files that give no digest.
#include "launcher/platform/sha256.h"

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace {

TEST(Sha256, MatchesSha256sumAcrossPieceBoundaries) {
    test_support::ScratchDir dir;
    const size_t kMiB = 1 << 20;
    // 55 bytes is the longest input whose padding still fits one 64-byte block (55 + 1 + 8), while
    // 64 needs a second block.
    const size_t kSizes[] = {0, 1, 55, 64, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB, 3 * kMiB + 17};
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // Varied content makes order matter: bytes exactly 1 MiB apart differ in their top bit, so
        // swapping two neighbouring full pieces changes the digest.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        const auto file = dir / ("data-" + std::to_string(size));
        test_support::write_file(file, bytes);
        const std::string expected =
            test_support::run_to_end({"/usr/bin/sha256sum", file.string()}).output.substr(0, 64);
        // sha256sum prints 64 hex digits before the file name; a shorter text means the tool gave
        // no digest to compare with.
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_EQ(platform::sha256_file_hex(file), expected);
    }
}

TEST(Sha256, NoDigestForWhatIsNotAReadableFile) {
    test_support::ScratchDir dir;
    EXPECT_EQ(platform::sha256_file_hex(dir / "missing"), "");
    EXPECT_EQ(platform::sha256_file_hex(dir.path()), "");
    EXPECT_EQ(platform::sha256_file_hex("/dev/zero"), "");  // would never end
}

}  // namespace
