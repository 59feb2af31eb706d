// The console summary of one analysis: header values, counters, coverage gap and two worklists.
#pragma once

#include <string>

namespace Quillfer::Analysis {

struct AnalysisDb;

// The report's text; top is the length of each top list (none when top <= 0).
std::string report_text(const AnalysisDb& db, int top);

// Writes report_text to standard output. A failed write leaves the stream's error state set.
void print_report(const AnalysisDb& db, int top);

}  // namespace Quillfer::Analysis
