// SPDX-License-Identifier: MIT
#include "cli/program_context.h"

#include <cstdio>
#include <cstring>

#include "cli/exit_codes.h"
#include "platform/console.h"
#include "platform/error_text.h"
#include "platform/signals.h"

namespace corvale {

// Carries a program's name, terminal character set and standard output state through its run. The
// report functions narrow down to report_line, which filters the message before the console gets
// it. output_failed turns a write error into one report, and finish_output and
// stop_if_output_failed build the exit code on it.
ProgramContext::ProgramContext(const char* name) : name_(name), charset_(terminal_charset()) {}

void ProgramContext::report_line(const char* message) const {
    platform::console_error_line(name_, shown(without_outer_line_breaks(message)).c_str());
}

void ProgramContext::report_list(const char* format, va_list values) const {
    char message[1024];
    std::vsnprintf(message, sizeof message, format, values);
    report_line(message);
}

void ProgramContext::report(const char* format, ...) const {
    va_list values;
    va_start(values, format);
    report_list(format, values);
    va_end(values);
}

WaitNoticeSink ProgramContext::wait_notices() const {
    return [this](const char* line) { report_line(line); };
}

void ProgramContext::watch_output() const { platform::ignore_broken_pipe(); }

bool ProgramContext::output_failed() {
    const int error = output_.error();
    if (error == 0) return false;
    if (!output_failure_said_) report("standard output could not be written: %s", platform::error_text(error));
    // Remembered so that later checks still return true without repeating the report.
    output_failure_said_ = true;
    return true;
}

int ProgramContext::finish_output(int exit_code) {
    if (!output_failed()) return exit_code;
    // Only success is replaced; a code such as exit_bad_usage stays as it is.
    return exit_code == exit_success ? exit_problem : exit_code;
}

void ProgramContext::stop_if_output_failed() {
    if (output_.failed() && output_failed()) platform::exit_process(exit_problem);
}

}  // namespace corvale
