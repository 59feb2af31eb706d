// The system's error numbers grouped into the kinds the launcher words itself. A quota has no portable
// name in std::errc, so the numbers themselves are read here, where the system's headers may be.
#include "launcher/platform/error_kind.h"

#include <cerrno>

namespace platform {
namespace {

struct KindRow {
    int number;
    ErrorKind kind;
};
constexpr KindRow kKinds[] = {
    {ENOSPC, ErrorKind::kDiskFull},
    {EDQUOT, ErrorKind::kQuotaExceeded},
    {EROFS, ErrorKind::kReadOnlyDisk},
    {EACCES, ErrorKind::kPermissionDenied},
    {EPERM, ErrorKind::kPermissionDenied},
    {ENOENT, ErrorKind::kMissing},
    {ENAMETOOLONG, ErrorKind::kNameTooLong},
    {EIO, ErrorKind::kInputOutput},
    {EMFILE, ErrorKind::kTooManyOpenFiles},
    {ENFILE, ErrorKind::kTooManyOpenFiles},
    {ETXTBSY, ErrorKind::kBusy},
    {EBUSY, ErrorKind::kBusy},
};

}  // namespace

ErrorKind error_kind(const std::error_code& error) {
    // on POSIX both the system's category and the portable one carry errno values
    if (error.category() != std::system_category() && error.category() != std::generic_category())
        return ErrorKind::kOther;
    for (const KindRow& row : kKinds)
        if (row.number == error.value()) return row.kind;
    return ErrorKind::kOther;
}

}  // namespace platform
