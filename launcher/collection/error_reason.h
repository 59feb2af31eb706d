// Why a file operation failed, in the player's language.
#pragma once

#include <string>
#include <system_error>

// The reason of `error` as a text to append to a message: the common reasons (a full disk, a quota, a
// read-only disk, no permission, a missing file or folder, a name too long, an input/output error, too
// many open files, a file in use) from the text table in the interface language; any other in the
// system's words followed by its number (" (error 123)"), so that it can still be looked up.
std::string error_reason(const std::error_code& error);
