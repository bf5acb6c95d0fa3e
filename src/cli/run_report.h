// SPDX-License-Identifier: MIT
// The account of a run that --report writes: one JSON document, written
// whole when the run ends, however it ends. kestr's posting run, kestr
// --dry-run and kestr-check fill it in; the field names are kestr(1)'s.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/program_context.h"

namespace corvale {

struct Failure;

// What became of one recipient. A posting run's are posted, already_posted
// (with --skip-posted: the board held its copy) and not_posted; a check's
// are what the run would do.
enum class RecipientOutcome { posted, already_posted, not_posted, would_post, would_skip, would_not_post };

struct RecipientAccount {
    std::string listed;  // the entry as the names file lists it (see listed_is_utf8)
    std::string stored;  // the name as the copy's header holds it, in code page 437
    RecipientOutcome outcome = RecipientOutcome::not_posted;
    std::int32_t message_number = -1;  // its copy's; -1 none
    std::optional<bool> in_user_base;  // not known until the run looked
};

// How the run ended.
enum class RunOutcome {
    complete,         // every recipient handled
    stopped,          // a failure ended it
    signal,           // a stop signal ended it
    refused,          // --strict refused a warning; nothing was written
    usage,            // the command line was refused
    nothing_to_post,  // the names file lists nobody
    checked,          // a check that ran to its verdict (the exit code gives it)
};

struct FailureAccount {
    std::string kind;       // "disk_write_error"
    std::string message;    // the board program's message, its line breaks left out
    std::string file;       // the board file as the message names it; empty for none
    std::string host_path;  // empty when not known
    int error = 0;          // errno; 0 when none is known
};

class RunReport {
public:
    // mode: "post", "dry-run" or "check".
    RunReport(const ProgramContext& program, const char* mode);

    std::string host_path;  // where the document goes
    std::optional<std::string> job_file;
    std::optional<std::string> board_directory;  // the directory the run ran in
    std::optional<std::string> main_directory;   // SYSDAT2.DAT's, once read
    std::optional<int> conference;
    RunOutcome outcome = RunOutcome::complete;
    int exit_code = 0;
    std::optional<FailureAccount> failure;
    int signal_number = 0;
    std::optional<std::string> resume_command;  // the command that finishes the job
    // Under --utf8 the entries are UTF-8; without it, code page 437.
    bool listed_is_utf8 = false;
    std::vector<RecipientAccount> recipients;
    std::vector<std::string> warnings;  // as standard error shows them

    // The failure as the report gives it; dos_path as for failure_line.
    void take_failure(const Failure& failure, const std::string& dos_path);

    // The JSON document.
    std::string document() const;

    // Writes it whole; on a failure says so on standard error and returns
    // false, the earlier document left untouched.
    bool write() const;

private:
    const ProgramContext* program_;
    const char* mode_;
};

// The host path of the report a command line asks for: a relative file
// is found from the directory the job runs in, -C's when given.
std::string report_host_path(const char* file, const char* directory_option);

// The exit code once the report is written: exit_problem when it could not
// be and the run had ended well.
int exit_code_after_report(const RunReport* report, int exit_code);

// A program that may give an account of its run (kestr, kestr-check):
// work(report) runs watched (ProgramContext::run_watched) and may make the
// account; once the program's exit code is known it is put in the account,
// which is written last.
template <typename Work>
int run_accounted(ProgramContext& program, Work work) {
    std::unique_ptr<RunReport> report;
    const int exit_code = program.run_watched([&] { return work(report); });
    if (report != nullptr) report->exit_code = exit_code;
    return exit_code_after_report(report.get(), exit_code);
}

}  // namespace corvale
