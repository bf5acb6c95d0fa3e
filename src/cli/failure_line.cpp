// SPDX-License-Identifier: MIT
#include "cli/failure_line.h"

#include <cstring>
#include <filesystem>

#include "cli/display_filter.h"
#include "platform/dos_path.h"
#include "platform/error_text.h"

namespace corvale {
std::string message_words(const Failure& failure) {
    char message[Failure::text_size];
    format_failure(failure, message, sizeof message);
    return std::string(without_outer_line_breaks(message));
}

namespace {

// The file a failure is about, as a DOS or host path: the board file's path,
// or the job's own file as the job names it.
std::string path_of_failure(const Failure& failure, std::string_view known) {
    if (failure.dos_path[0] != '\0') return failure.dos_path;
    if (!known.empty()) return std::string(known);
    switch (failure.kind) {
        case FailureKind::job_file_unopenable:
        case FailureKind::names_file_unopenable:
        case FailureKind::message_file_unopenable:
            return failure.text;
        default:
            return {};
    }
}

// What the failure found when no call's errno says it.
const char* reason_without_error(const Failure& failure) {
    switch (failure.cause) {
        case FailureCause::file_too_short:
            return "the file ends before the bytes read";
        case FailureCause::hold_budget_spent:
            return "held locked by another node";
        case FailureCause::stopped_by_signal:
            return "a stop signal ended the wait";
        case FailureCause::system_error:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

std::string full_host_path(const char* dos_path) {
    auto resolved = platform::resolve_dos_path(dos_path, platform::PathIntent::create);
    if (!resolved) resolved = platform::host_path_as_written(dos_path);
    if (!resolved) return {};
    // A copy, not a move out of the result: GCC 12 at -O3 cannot see that
    // a string moved out of the variant is set (a false
    // -Wmaybe-uninitialized alarm).
    std::string host = resolved.value();
    if (host == ".") host.clear();
    if (host.empty() || !std::filesystem::path(host).has_root_directory()) {
        const std::string directory = platform::working_directory();
        if (directory.empty()) return host;
        host = host.empty() ? directory : (std::filesystem::path(directory) / host).string();
    }
    // "./MWORK" as a board directory of "." gives: the path as a person writes it.
    return std::filesystem::path(host).lexically_normal().string();
}

std::string failure_host_path(const Failure& failure, std::string_view dos_path) {
    const std::string path = path_of_failure(failure, dos_path);
    return path.empty() ? std::string() : full_host_path(path.c_str());
}

std::string failure_line(const Failure& failure, std::string_view dos_path) {
    std::string line = message_words(failure);
    const std::string host = failure_host_path(failure, dos_path);
    if (!host.empty()) line += ": " + host;
    if (failure.system_error != 0)
        line += std::string(": ") + platform::error_text(failure.system_error);
    else if (const char* reason = reason_without_error(failure))
        line += std::string(": ") + reason;
    return line;
}

}  // namespace corvale
