// SPDX-License-Identifier: MIT
// What one program is while it runs: its name, its one reporter on standard
// error, "PROGRAM: message", which tells a person what its standard output
// does not (a cause, a remedy, a warning), the terminal's character set that
// the display filter shows text in, and the watch on its standard output.
// Each program's main makes one and passes it down; nothing below keeps a
// program's name or reporter of its own.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "cli/display_filter.h"
#include "fileio/wait_notice.h"
#include "platform/console.h"

namespace corvale {

class ProgramContext {
public:
    // name is the program's, as its reports begin ("kestr", "kestr-read").
    // The terminal's character set is read from the environment here.
    explicit ProgramContext(const char* name);
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    const char* name() const { return name_; }
    TerminalCharset charset() const { return charset_; }
    // Text from a file or the user, filtered for one field of the terminal.
    std::string shown(std::string_view text) const { return shown_text(text, charset_); }

    // One line; the line breaks that a board message carries around it are
    // left out, and the rest goes through the display filter: its own words
    // are plain text, and whatever it quotes came from a file or the user. A
    // line feed inside it shows as ^J, so that no quoted text makes a line of
    // its own.
    void report_line(const char* message) const;
    // The message formatted into a fixed 1,024-byte buffer (a longer one is
    // cut), then reported as one line.
    void report(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void report_list(const char* format, va_list values) const __attribute__((format(printf, 2, 0)));

    // A sink that says the notices of long waits through the reporter; the
    // context must outlive the FileAccess that carries it.
    WaitNoticeSink wait_notices() const;

    // Standard output: the program's own text goes here, and a failed write
    // is noted here for finish_output.
    platform::StandardOutput& output() const { return output_; }

    // Ignores SIGPIPE, so that a closed pipe is a failed write.
    void watch_output() const;
    // The exit code the program ends with, given the one its work gave: a
    // failed write to standard output is said once and makes it 1, unless
    // the program already ends with another failure.
    int finish_output(int exit_code);
    // Each program's start and wind-down: watches standard output while
    // work() runs, then gives the exit code the program ends with
    // (finish_output of work's).
    template <typename Work>
    int run_watched(Work work) {
        watch_output();
        return finish_output(work());
    }
    // For the tools, whose output is their job: ends the program at once
    // with exit code 1 when a write to standard output has failed.
    void stop_if_output_failed();

private:
    bool output_failed();

    const char* name_;
    TerminalCharset charset_;
    bool output_failure_said_ = false;
    // Mutable as the stream it writes to: the code that prints through a
    // context it only reads from still notes a failed write.
    mutable platform::StandardOutput output_;
};

}  // namespace corvale
