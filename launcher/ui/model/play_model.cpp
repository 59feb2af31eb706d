// Report lines of a game run.
#include "launcher/ui/model/play_model.h"

#include <algorithm>

#include "launcher/collection/i18n.h"

std::string play_result_line(const std::string& title, uint32_t exit_code, const std::string& build_dir) {
    if (exit_code == 0) return title + T(" se cerró.");
    // Only the fixed fragments go through T; the title, code and folder are joined in as they are.
    return title + T(" terminó con código ") + std::to_string(exit_code) +
           T(". Si fue un crash, el reporte queda en ") + build_dir +
           " (psx_crash.txt / psx_last_run_report.json).";
}

std::string play_start_failure_line(const std::string& program_name, int error) {
    return T("No se pudo iniciar ") + program_name + T(" (error ") + std::to_string(error) + ")";
}

int64_t played_seconds(int64_t start, int64_t now) {
    // The explicit int64_t lets the literal 0 and the difference share one type. A start of 100
    // and now of 90 give 0, not -10.
    return std::max<int64_t>(0, now - start);
}
