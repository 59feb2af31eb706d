// Silences the process's standard output for the lifetime of one object (used around the database
// build under --quiet, so the discovery's progress lines are dropped).
#pragma once

class StdoutMute {
public:
    // When active, standard output goes to the null device until destruction; otherwise nothing happens.
    explicit StdoutMute(bool active);
    ~StdoutMute();

    StdoutMute(const StdoutMute&) = delete;
    StdoutMute& operator=(const StdoutMute&) = delete;

private:
    int saved_ = -1;  // duplicate of the original standard output, -1 when none was taken
};
