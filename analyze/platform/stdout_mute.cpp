// POSIX side of StdoutMute: dup the descriptor, point it at /dev/null, and put it back afterwards.
#include "analyze/platform/stdout_mute.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Both the C stream and the C++ stream may hold text that belongs before (or after) the switch.
void flush_standard_output() {
    std::cout.flush();
    std::fflush(stdout);
}

}  // namespace

StdoutMute::StdoutMute(bool active) {
    if (!active) return;
    flush_standard_output();
    int saved = ::dup(STDOUT_FILENO);
    // Without a saved copy the original output could never be restored, so stay unmuted.
    if (saved < 0) return;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
        ::close(saved);
        return;
    }
    if (::dup2(null_fd, STDOUT_FILENO) < 0) {
        ::close(saved);
        ::close(null_fd);
        return;
    }
    ::close(null_fd);
    saved_ = saved;
}

StdoutMute::~StdoutMute() {
    if (saved_ < 0) return;
    flush_standard_output();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}
