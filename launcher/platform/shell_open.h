// Opening a web page, a folder or a file with the program the user's desktop chooses for it.
#pragma once

#include <string>

namespace platform {

// Hands `target` (a web address or an absolute path) to the desktop's opener as one argument, never
// through a shell, and reaps the opener on a thread of its own; false when it could not be started.
bool open_in_shell(const std::string& target);

}  // namespace platform
