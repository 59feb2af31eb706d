// Reads the runtime's crash file and run report. Both may be stale from an earlier run, so each counts
// only when written no more than 5 seconds before the run began.
#include "launcher/settings/crash_report.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/file_time.h"

namespace {

constexpr size_t kCrashTextBytes = 16384;
constexpr size_t kReportBytes = 4096;
constexpr int64_t kStaleSeconds = 5;

// A text match for "key": followed by a quoted or bare value; the runtime writes one flat object.
std::string json_field(std::string_view text, std::string_view key) {
    std::string pattern = "\"";
    pattern.append(key).append("\":");
    size_t at = text.find(pattern);
    if (at == std::string_view::npos) return {};
    at += pattern.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return {};
    if (text[at] == '"') {
        const size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) return {};
        return std::string(text.substr(at + 1, close - at - 1));
    }
    const size_t end = text.find_first_of("},\n", at);
    return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

}  // namespace

CrashInfo read_crash(const GameEntry& game, int64_t since, int64_t exit_code) {
    CrashInfo info;
    if (game.build_dir.empty()) return info;
    // a folder that is not UTF-8 cannot be shown or opened as text
    info.folder = try_path_to_utf8(game.build_dir).value_or("");
    info.exit_code = exit_code;

    const std::filesystem::path crash_file = game.build_dir / "psx_crash.txt";
    const std::optional<int64_t> written = last_write_seconds(crash_file, SecondsRounding::kDown);
    if (written && *written >= 1 && since >= 1 && *written + kStaleSeconds >= since) {
        info.crash_time = *written;
        // shown and copied as text: a NUL or a byte that is no UTF-8 must not cut or spoil the report
        info.crash_text = displayable_text(tl::read_head(crash_file, kCrashTextBytes));
        while (!info.crash_text.empty() && (info.crash_text.back() == '\n' || info.crash_text.back() == '\r'))
            info.crash_text.pop_back();
        info.crashed = true;
    } else {
        info.crashed = exit_code != 0;
        if (!info.crashed) return info;
    }

    const std::filesystem::path report = game.build_dir / "psx_last_run_report.json";
    const int64_t report_limit =
        last_write_seconds(report, SecondsRounding::kDown).value_or(0) + kStaleSeconds;
    if (since <= report_limit) {
        const std::string text = displayable_text(tl::read_head(report, kReportBytes));
        info.reason = json_field(text, "reason");
        info.exit_origin = json_field(text, "exit_origin");
        info.frame = json_field(text, "frame");
        info.last_func_addr = json_field(text, "last_func_addr");
        info.build = json_field(text, "build");
    }
    return info;
}

std::string exit_code_hex(int64_t exit_code) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08llX", static_cast<unsigned long long>(exit_code & 0xFFFFFFFF));
    return code;
}

std::string CrashInfo::summary() const {
    std::string text = "Vexmoor Ashcrown - reporte de error\n";
    if (exit_code != 0) text += "Código de salida: " + exit_code_hex(exit_code) + "\n";
    const std::array<std::pair<std::string_view, const std::string*>, 5> lines = {{
        {"Motivo: ", &reason},
        {"Origen: ", &exit_origin},
        {"Cuadro: ", &frame},
        {"Última función: ", &last_func_addr},
        {"Build: ", &build},
    }};
    for (const auto& [label, value] : lines) {
        if (!value->empty()) text += std::string(label) + *value + "\n";
    }
    if (!crash_text.empty()) text += "\npsx_crash.txt:\n" + crash_text + "\n";
    text += "\nCarpeta: " + folder + "\n";
    return text;
}
