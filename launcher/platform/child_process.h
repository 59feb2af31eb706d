// Child processes as the install pipeline runs them: started from an argument vector (never through a
// shell), standard input from the null device, standard output and standard error merged into one pipe
// that the launcher reads, in a process group of their own so that a cancel reaches every descendant.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A started child: its process id (also its group's id) and the launcher's end of its output pipe.
struct Child {
    int id = -1;
    int output = -1;
};

// Starts argv[0] with the other elements as its arguments, in working_dir (the launcher's own current
// folder when empty), with the environment of child_environment(). A program name without a '/' is
// looked up in that environment's PATH. Returns 0 and fills child, or the system's error number
// (2 for a missing program or folder, 13 for a program that may not be run).
int start_child(const std::vector<std::string>& argv, const std::filesystem::path& working_dir, Child& child);

// Where a child's standard error goes.
enum class ErrorOutput { kIntoPipe, kDiscarded };

// The same; with kDiscarded only standard output reaches the pipe (for a tool whose answer is its
// output and whose warnings go to standard error).
int start_child(const std::vector<std::string>& argv, const std::filesystem::path& working_dir, Child& child,
                ErrorOutput errors);

// Starts a program whose output the launcher does not read (a game): it writes where the launcher's own
// standard output and error go, so it can never stall on a full pipe. child.output stays -1. Same
// results as start_child.
int start_program(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                  Child& child);

// Blocks for the child's next output; returns the number of bytes stored, 0 once every writer of the
// pipe (the child and whatever inherited it) is gone or reading failed.
std::size_t read_child_output(Child& child, char* buffer, std::size_t size);

// Closes the launcher's end of the output pipe.
void close_child_output(Child& child);

// Waits for the child to end and returns its exit code, 128 + the signal number when a signal ended
// it, 1 when waiting failed. The child's id stays reserved (so its group can still be signalled
// safely) until release_child.
int wait_child(const Child& child);

// Waits at most timeout_ms for the child to end: its exit code as wait_child gives it once it ended (or
// waiting failed), nothing while it still runs.
std::optional<int> wait_child_for(const Child& child, int timeout_ms);

// Lets the system forget an ended child; afterwards its id may name another process.
void release_child(Child& child);

// Ends every process of the child's group at once.
void kill_child_group(int id);

}  // namespace platform
