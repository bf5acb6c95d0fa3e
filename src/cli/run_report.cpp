// SPDX-License-Identifier: MIT
#include "cli/run_report.h"

#include <cstring>
#include <iterator>

#include "bbsdata/failure.h"
#include "cli/command_line.h"
#include "cli/exit_codes.h"
#include "cli/failure_line.h"
#include "cli/json_text.h"
#include "cli/program_context.h"
#include "platform/dos_path.h"
#include "platform/error_text.h"
#include "platform/signals.h"
#include "platform/whole_file.h"

namespace corvale {
namespace {

// Turns the account of a run into one JSON document and puts it on disk. The run fills the public
// fields, take_failure() copies a Failure into plain strings, and document() passes everything
// through one JsonWriter in a fixed key order. write() then replaces the file at host_path, and
// exit_code_after_report() decides whether a failed write changes the exit code. An absent value
// is written as null, so the top-level keys are the same for every run.
const char* outcome_name(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::complete:
            return "complete";
        case RunOutcome::stopped:
            return "stopped";
        case RunOutcome::signal:
            return "signal";
        case RunOutcome::refused:
            return "refused";
        case RunOutcome::usage:
            return "usage";
        case RunOutcome::nothing_to_post:
            return "nothing_to_post";
        case RunOutcome::checked:
            return "checked";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new one is not named here.
    return "";
}

const char* outcome_name(RecipientOutcome outcome) {
    switch (outcome) {
        case RecipientOutcome::posted:
            return "posted";
        case RecipientOutcome::already_posted:
            return "already_posted";
        case RecipientOutcome::not_posted:
            return "not_posted";
        case RecipientOutcome::would_post:
            return "would_post";
        case RecipientOutcome::would_skip:
            return "would_skip";
        case RecipientOutcome::would_not_post:
            return "would_not_post";
    }
    return "";
}

void optional_string(JsonWriter& json, const char* key, const std::optional<std::string>& value) {
    if (value)
        json.string(key, *value);
    else
        json.null(key);
}

// A text that is empty when there is none.
void string_or_null(JsonWriter& json, const char* key, const std::string& value) {
    if (value.empty())
        json.null(key);
    else
        json.string(key, value);
}

void write_failure(JsonWriter& json, const std::optional<FailureAccount>& failure) {
    if (!failure) {
        json.null("failure");
        return;
    }
    json.begin_object("failure");
    json.string("kind", failure->kind);
    json.string("message", failure->message);
    string_or_null(json, "file", failure->file);
    string_or_null(json, "host_path", failure->host_path);
    // Number and text become null together, so no error text is given when no error number is
    // known.
    if (failure->error != 0) {
        json.number("errno", failure->error);
        json.string("error", platform::error_text(failure->error));
    } else {
        json.null("errno");
        json.null("error");
    }
    json.end_object();
}

// One line per recipient, so that a long list reads down the page.
void write_recipient(JsonWriter& json, const RecipientAccount& recipient, bool listed_is_utf8) {
    json.begin_object(nullptr, true);
    // Under --utf8 the entry is UTF-8 already, and converting it again would garble every
    // non-ASCII letter. The stored name is in code page 437 either way.
    json.string("listed", listed_is_utf8 ? recipient.listed : cp437_to_utf8(recipient.listed));
    json.string("stored", cp437_to_utf8(recipient.stored));
    json.string("outcome", outcome_name(recipient.outcome));
    if (recipient.message_number >= 0)
        json.number("message_number", recipient.message_number);
    else
        json.null("message_number");
    // Tests whether the answer is known, not what it is: a known false is written as false, and
    // only an unlooked-up recipient gives null.
    if (recipient.in_user_base)
        json.boolean("in_user_base", *recipient.in_user_base);
    else
        json.null("in_user_base");
    json.end_object();
}

void write_counts(JsonWriter& json, const RunReport& report, bool check) {
    // One slot per RecipientOutcome, indexed by its value; a seventh enumerator needs a larger
    // array.
    int counts[6] = {};
    int not_in_user_base = 0;
    for (const RecipientAccount& recipient : report.recipients) {
        ++counts[static_cast<int>(recipient.outcome)];
        // An empty optional does not equal false, so recipients not yet looked up are left out of
        // this count.
        if (recipient.in_user_base == false) ++not_in_user_base;
    }
    json.begin_object("counts");
    json.number("listed", static_cast<std::int64_t>(report.recipients.size()));
    // Only the outcomes of the run's own kind are written. A recipient left with one of the other
    // kind would count in "listed" but in none of these three.
    for (RecipientOutcome outcome :
         check ? std::vector<RecipientOutcome>{RecipientOutcome::would_post, RecipientOutcome::would_skip,
                                               RecipientOutcome::would_not_post}
               : std::vector<RecipientOutcome>{RecipientOutcome::posted, RecipientOutcome::already_posted,
                                               RecipientOutcome::not_posted})
        json.number(outcome_name(outcome), counts[static_cast<int>(outcome)]);
    json.number("not_in_user_base", not_in_user_base);
    json.number("warnings", static_cast<std::int64_t>(report.warnings.size()));
    json.end_object();
}

// A relative path from the directory given (itself relative to the working
// directory when it is).
std::string joined(const std::string& directory, const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    // Without this an empty directory would reach back(), which is undefined on an empty string.
    if (directory.empty()) return path;
    return directory + (directory.back() == '/' ? "" : "/") + path;
}

}  // namespace

// The inner call applies -C to the file, the outer one the working directory: from /home/u, "-C
// board" and "out.json" give /home/u/board/out.json, while "-C /board" gives /board/out.json. The
// working directory must be the one from before -C is entered, or a relative -C would count twice.
std::string report_host_path(const char* file, const char* directory_option) {
    return joined(platform::working_directory(), joined(directory_option != nullptr ? directory_option : "", file));
}

// Only the pointers are kept, so the program context and the mode text must outlive the report.
RunReport::RunReport(const ProgramContext& program, const char* mode) : program_(&program), mode_(mode) {}

void RunReport::take_failure(const Failure& failure, const std::string& dos_path) {
    FailureAccount account;
    account.kind = failure_kind_name(failure.kind);
    account.message = message_words(failure);
    account.file = board_file_name(failure.file);
    account.host_path = failure_host_path(failure, dos_path);
    account.error = failure.system_error;
    // The parameter hides the member of the same name, hence this->. A later failure replaces an
    // earlier one.
    this->failure = account;
}

std::string RunReport::document() const {
    // Every mode but "post" counts as a check, so "dry-run" and "check" share the would_ counts.
    const bool check = std::strcmp(mode_, "post") != 0;
    JsonWriter json;
    json.begin_object();
    json.string("program", program_->name());
    json.string("version", corvale_version());
    json.string("mode", mode_);
    optional_string(json, "job_file", job_file);
    optional_string(json, "board_directory", board_directory);
    optional_string(json, "main_directory", main_directory);
    if (conference)
        json.number("conference", *conference);
    else
        json.null("conference");
    json.string("outcome", outcome_name(outcome));
    json.number("exit_code", exit_code);
    write_failure(json, failure);
    if (signal_number != 0)
        json.string("signal", platform::signal_name(signal_number));
    else
        json.null("signal");
    optional_string(json, "resume_command", resume_command);
    json.begin_array("recipients");
    for (const RecipientAccount& recipient : recipients) write_recipient(json, recipient, listed_is_utf8);
    json.end_array();
    json.begin_array("warnings");
    for (const std::string& warning : warnings) json.string(nullptr, warning);
    json.end_array();
    write_counts(json, *this, check);
    json.end_object();
    return json.text();
}

bool RunReport::write() const {
    int error = 0;
    // The document is complete in memory before the replacement starts.
    if (platform::replace_file_whole(host_path, document(), error)) return true;
    program_->report("the report %s cannot be written: %s", host_path.c_str(), platform::error_text(error));
    return false;
}

int exit_code_after_report(const RunReport* report, int exit_code) {
    // The order matters: the null test guards the others, and write() runs only when a path was
    // set.
    if (report == nullptr || report->host_path.empty() || report->write()) return exit_code;
    // An earlier failure keeps its own code. The document is not written again, so its exit_code
    // stays the run's.
    return exit_code == exit_success ? exit_problem : exit_code;
}

}  // namespace corvale
