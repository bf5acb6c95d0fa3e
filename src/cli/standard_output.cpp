// SPDX-License-Identifier: MIT
#include "cli/standard_output.h"

#include <cstring>

#include "cli/exit_codes.h"
#include "cli/report.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace corvale {
namespace {

// Turns a failed write to standard output into one message and a failing exit code.
// watch_standard_output must come before the first output; the two checks share output_failed,
// which sets this flag so that repeated checks give the message once.
bool said = false;

// The result stays true after the message was given, so later checks still see the failure.
bool output_failed(const char* program) {
    const int error = platform::standard_output_error();
    if (error == 0) return false;
    if (!said) report(program, "standard output could not be written: %s", std::strerror(error));
    said = true;
    return true;
}

}  // namespace

void watch_standard_output() { platform::ignore_broken_pipe(); }

int finish_standard_output(const char* program, int exit_code) {
    if (!output_failed(program)) return exit_code;
    return exit_code == exit_success ? exit_problem : exit_code;
}

void stop_if_standard_output_failed(const char* program) {
    if (platform::standard_output_failed() && output_failed(program)) platform::exit_process(exit_problem);
}

}  // namespace corvale
