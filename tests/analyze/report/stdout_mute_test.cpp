// StdoutMute silences C, C++ and {fmt} output while it lives, and restores standard output afterwards.
#include "analyze/platform/stdout_mute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include <fmt/format.h>

namespace {

TEST(StdoutMute, SilencesOnlyWhileActive) {
    testing::internal::CaptureStdout();
    std::printf("before ");
    std::cout << "c++ ";
    {
        StdoutMute mute(true);
        std::printf("muted-c ");
        std::cout << "muted-c++ " << std::flush;
        fmt::print("muted-fmt ");
    }
    std::printf("after ");
    {
        StdoutMute idle(false);
        std::printf("kept");
    }
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before c++ after kept");
}

}  // namespace
