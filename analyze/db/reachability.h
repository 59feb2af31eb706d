// Passes 8 to 10 of the database build: pointer tables in the image, reachability from the entry
// point over every edge, and each function's count of distinct callers and callees.
#pragma once

namespace Quillfer::Analysis {

struct BuildState;

void pass_pointer_tables(BuildState& state);  // 8
void pass_reachability(BuildState& state);    // 9
void pass_degrees(BuildState& state);         // 10

}  // namespace Quillfer::Analysis
