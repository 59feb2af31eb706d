// The kinds of system error a player is told about in their own words.
#pragma once

#include <system_error>

namespace platform {

// Why an operation on a file failed, for the reasons common enough to have a text of their own.
enum class ErrorKind {
    kOther,  // any other: told in the system's words, with its number
    kDiskFull,
    kQuotaExceeded,
    kReadOnlyDisk,
    kPermissionDenied,
    kMissing,  // the file, or a folder on its path
    kNameTooLong,
    kInputOutput,
    kTooManyOpenFiles,
    kBusy,  // the file is in use
    kCount,
};

// The kind of `error`, whichever category (the system's, or the portable one) carries it.
ErrorKind error_kind(const std::error_code& error);

}  // namespace platform
