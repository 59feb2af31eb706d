// The kinds of system error the launcher words itself: errors from real calls, both categories that
// carry the system's numbers, and errors of no kind.
#include "launcher/platform/error_kind.h"

#include <cerrno>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;
using platform::ErrorKind;

namespace {

TEST(ErrorKind, CommonReasonsHaveAKindOfTheirOwn) {
    struct Case {
        const char* name;
        int number;
        ErrorKind kind;
    };
    // Different numbers may share a kind, as EACCES and EPERM do. EISDIR and EFBIG are real errors
    // that still give kOther, the same answer as for a number the system does not know.
    const Case kCases[] = {
        {"disk full", ENOSPC, ErrorKind::kDiskFull},
        {"quota", EDQUOT, ErrorKind::kQuotaExceeded},
        {"read-only disk", EROFS, ErrorKind::kReadOnlyDisk},
        {"no access", EACCES, ErrorKind::kPermissionDenied},
        {"not permitted", EPERM, ErrorKind::kPermissionDenied},
        {"missing", ENOENT, ErrorKind::kMissing},
        {"name too long", ENAMETOOLONG, ErrorKind::kNameTooLong},
        {"input/output", EIO, ErrorKind::kInputOutput},
        {"this program's open files", EMFILE, ErrorKind::kTooManyOpenFiles},
        {"the system's open files", ENFILE, ErrorKind::kTooManyOpenFiles},
        {"a program file in use", ETXTBSY, ErrorKind::kBusy},
        {"busy", EBUSY, ErrorKind::kBusy},
        {"a folder where a file should be", EISDIR, ErrorKind::kOther},
        {"file too large", EFBIG, ErrorKind::kOther},
        {"a number no system uses", 123456, ErrorKind::kOther},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // On POSIX systems both categories carry errno values, so a number has to give the same
        // kind whichever of the two it arrives in.
        EXPECT_EQ(platform::error_kind(std::error_code(c.number, std::generic_category())), c.kind);
        EXPECT_EQ(platform::error_kind(std::error_code(c.number, std::system_category())), c.kind);
    }
}

TEST(ErrorKind, ErrorsOfRealCallsAndOfOtherCategories) {
    test_support::ScratchDir dir;
    std::error_code missing;
    (void)fs::file_size(dir / "missing", missing);
    EXPECT_EQ(platform::error_kind(missing), ErrorKind::kMissing) << missing.message();
    std::error_code long_name;
    // One name of 300 bytes is over the 255 that common Linux file systems allow, so the call
    // fails because of the length.
    fs::create_directory(dir / std::string(300, 'n'), long_name);
    EXPECT_EQ(platform::error_kind(long_name), ErrorKind::kNameTooLong) << long_name.message();

    // A default error_code holds 0 in the system category, which means no error; it gives kOther
    // rather than a kind that would claim a failure.
    EXPECT_EQ(platform::error_kind(std::error_code()), ErrorKind::kOther);
    // the same value as EACCES, in a category that is not the system's
    const std::error_code foreign(EACCES, std::future_category());
    // Judged by its number alone this would be kPermissionDenied; kOther shows that the category
    // counts too.
    EXPECT_EQ(platform::error_kind(foreign), ErrorKind::kOther);
}

}  // namespace
