// SPDX-License-Identifier: MIT
// kestr-check JOBFILE: reads a job as kestr does and tells what running it
// would do, posting nothing and writing nothing.
#include <cstdio>
#include <string>

#include "check/job_check.h"
#include "cli/command_line.h"
#include "cli/report.h"
#include "cli/standard_output.h"
#include "fileio/wait_notice.h"

namespace corvale::tools {
namespace {

constexpr char tool_name[] = "kestr-check";
constexpr char usage_line[] = "Usage: kestr-check JOBFILE [--utf8] [--skip-posted]";

void print_usage() {
    std::fputs(
        "Usage: kestr-check JOBFILE [--utf8] [--skip-posted]\n"
        "Reads the job file and its names file exactly as kestr does and, posting\n"
        "nothing and writing nothing, shows the job, the message's size and form,\n"
        "whether the conference exists and whether each recipient is a user of the\n"
        "board. Run it where kestr runs: in the board's main directory.\n"
        "  --utf8     the job's texts are UTF-8, as for kestr --utf8\n"
        "  --skip-posted  as for kestr --skip-posted: show who would be skipped\n"
        "  --help     this text\n"
        "  --version  the program's version\n"
        "A JOBFILE beginning with '-' follows \"--\".\n"
        "Exit codes: 0 the job would run, 1 it would fail or a recipient is not in\n"
        "the user base (or an error), 2 bad usage.\n",
        stdout);
}

int run(int argc, char** argv) {
    CheckOptions options{tool_name, false};
    const char* job_file = nullptr;
    ArgumentReader reader(argc, argv);
    while (const char* argument = reader.next()) {
        const std::string text = argument;
        if (!reader.is_option()) {
            if (job_file != nullptr) return refuse_usage(tool_name, usage_line, "one job file only: " + text);
            job_file = argument;
        } else if (text == "--help" || text == "-h") {
            print_usage();
            return exit_success;
        } else if (text == "--version") {
            print_version(tool_name);
            return exit_success;
        } else if (text == "--utf8") {
            options.utf8 = true;
        } else if (text == "--skip-posted") {
            options.skip_posted = true;
        } else {
            return refuse_usage(tool_name, usage_line, "unknown option " + text);
        }
    }
    if (job_file == nullptr) return refuse_usage(tool_name, usage_line, "a job file is needed");
    return run_job_check(job_file, options);
}

}  // namespace
}  // namespace corvale::tools

int main(int argc, char** argv) {
    corvale::watch_standard_output();
    corvale::set_wait_notice_reporter([](const char* line) { corvale::report_line("kestr-check", line); });
    const int code = corvale::tools::run(argc, argv);
    return corvale::finish_standard_output(corvale::tools::tool_name, code);
}
