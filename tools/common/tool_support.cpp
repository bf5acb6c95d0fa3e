// SPDX-License-Identifier: MIT
#include "tool_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/failure_line.h"
#include "cli/report.h"
#include "fileio/shared_file.h"
#include "platform/console.h"
#include "platform/dos_path.h"

namespace corvale::tools {
namespace {

const char* reporting_tool = "kestr-tool";

void print_report(const char* format, va_list values) { report_list(reporting_tool, format, values); }

}  // namespace

void set_reporting_tool(const char* tool_name) { reporting_tool = tool_name; }
const char* reporting_tool_name() { return reporting_tool; }
void report_wait(const char* line) { report_line(reporting_tool, line); }

int report_failure(const Failure& failure) {
    report_line(reporting_tool, failure_line(failure).c_str());
    return exit_problem;
}

void report(const char* format, ...) {
    va_list values;
    va_start(values, format);
    print_report(format, values);
    va_end(values);
}

void detect_locking(BoardPlace& place) { place.access.check_locking(place.bbs_dir); }

bool take_board_dir(BoardPlace& place, const char* directory) {
    if (std::strlen(directory) >= bbs_dir_size) return false;
    std::strcpy(place.bbs_dir, directory);
    return true;
}

bool find_board_file(const BoardPath& path, std::string& host_path) {
    auto host = platform::resolve_dos_path(path.text, platform::PathIntent::existing);
    if (host) host_path = std::move(host).value();
    return host.ok();
}

bool parse_number(const char* text, long lowest, long highest, long& value) {
    const char first = *text == '+' || *text == '-' ? text[1] : text[0];
    if (first < '0' || first > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = parsed;
    return true;
}

}  // namespace corvale::tools
