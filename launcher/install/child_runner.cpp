// The child runner: one program started through the platform layer, its output cut into lines that go
// to the log, its progress lines turned into install progress, its exit code returned.
#include "launcher/install/child_runner.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/platform/child_process.h"

void json_str(std::string_view line, const char* key, std::string& out) {
    // appended, not "\"" + std::string(key): optimising g++ 12 warns falsely (-Wrestrict) about that
    std::string pattern = "\"";
    pattern.append(key).append("\":\"");
    const size_t at = line.find(pattern);
    if (at == std::string_view::npos) return;
    out.clear();
    for (size_t i = at + pattern.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return;
        if (c != '\\' || i + 1 == line.size()) {
            out.push_back(c);
            continue;
        }
        const char next = line[i + 1];
        if (next == 'u' && i + 5 < line.size()) {
            out.push_back('.');  // the framework's non-ASCII escapes are not decoded
            i += 5;
        } else if (next == 'n') {
            out.push_back(' ');
            i += 1;
        } else {
            out.push_back(next);
            i += 1;
        }
    }
}

double progress_fraction(std::string_view line) {
    constexpr std::string_view kKey = "\"pct\":";
    const size_t at = line.find(kKey);
    if (at == std::string_view::npos) return -1;
    const std::string rest(line.substr(at + kKey.size()));
    const char* begin = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return -1;
    return value;
}

OutputLine read_output_line(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    OutputLine result;
    if (line.empty() || line.front() != '{') {
        result.log_line = std::move(line);
        return result;
    }
    std::string event, message, phase;
    json_str(line, "event", event);
    json_str(line, "message", message);
    json_str(line, "phase", phase);
    if (event == "phase") {
        const double fraction = progress_fraction(line);
        result.is_phase = true;
        result.fraction = fraction >= 0 ? static_cast<float>(fraction) : 0.0f;  // NaN fails the test too
        result.status = message.empty() ? phase : message;
        result.log_line = "[" + phase + "] " + message;
    } else {
        result.log_line = message.empty() ? std::move(line) : std::move(message);
    }
    return result;
}

void Installer::handle_output_line(std::string line, int phase) {
    OutputLine out = read_output_line(std::move(line));
    if (out.is_phase) set_phase(phase, out.fraction, out.status);
    log(out.log_line);
}

int Installer::run_process(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                           int phase) {
    platform::Child child;
    if (const int error = platform::start_child(argv, working_dir, child); error != 0) {
        log(T("No se pudo iniciar el proceso (error ") + std::to_string(static_cast<unsigned>(error)) + ")");
        return -1;
    }
    {
        std::lock_guard lock(mutex);
        child_process = child.id;
        child_killed = false;
        // a cancel that came while the child was being started found nothing to end
        if (cancel_requested) {
            platform::kill_child_group(child.id);
            child_killed = true;
        }
    }

    std::string pending;
    char buffer[4096];
    while (const size_t got = platform::read_child_output(child, buffer, sizeof buffer)) {
        pending.append(buffer, got);
        size_t start = 0;
        for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
            handle_output_line(pending.substr(start, lf - start), phase);
        }
        pending.erase(0, start);
    }
    // a last line without its line feed is dropped
    platform::close_child_output(child);

    int code = platform::wait_child(child);
    {
        std::lock_guard lock(mutex);
        child_process = -1;
        // a cancelled child ends like a terminated one: with exit code 1
        if (child_killed) code = 1;
        child_killed = false;
    }
    platform::release_child(child);
    return code;
}
