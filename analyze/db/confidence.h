// Passes 11 to 14 of the database build: names from the symbols file, a confidence grade with its
// reason and a prototype for every record, the database counters and the final list orders.
#pragma once

#include <string>

namespace Quillfer::Analysis {

struct BuildState;

// False, with the symbols reader's message in err, when the symbols file does not parse.
bool pass_symbols(BuildState& state, std::string& err);  // 11
void pass_confidence(BuildState& state);                 // 12
void pass_counters(BuildState& state);                   // 13
void pass_final_order(BuildState& state);                // 14

}  // namespace Quillfer::Analysis
