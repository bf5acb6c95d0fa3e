// SPDX-License-Identifier: MIT
// The check of a conference's files that kestr-read --verify makes: every
// inconsistency between the headers, the index, the text blocks and the
// conference's record, as problems (what a board reader or a posting would
// trip over) and warnings (what is odd but read as it is). Reads only.
#pragma once

#include <string>
#include <vector>

#include "cli/display_filter.h"
#include "cli/program_context.h"
#include "conference_reader.h"

namespace corvale {
class ConferenceFiles;
}

namespace corvale::tools {

// What the check found, as the lines it prints: "problem: TEXT" and
// "warning: TEXT", shown in the terminal's character set. Kept until the
// conference's files are let go, so that a slow reader of the output never
// keeps posters waiting.
class Findings {
public:
    explicit Findings(TerminalCharset charset) : charset_(charset) {}

    void problem(const std::string& text) {
        lines_.push_back("problem: " + shown_text(text, charset_));
        ++problems_;
    }
    void warning(const std::string& text) {
        lines_.push_back("warning: " + shown_text(text, charset_));
        ++warnings_;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    int problems() const { return problems_; }
    int warnings() const { return warnings_; }

private:
    TerminalCharset charset_;
    std::vector<std::string> lines_;
    int problems_ = 0;
    int warnings_ = 0;
};

struct Verification {
    bool files_read = false;  // false: a file of the conference is missing (reported)
    bool no_files = false;    // a conference with no messages yet: nothing was checked
    Findings findings;
};

// Checks the conference of state, found on the board by find_conference,
// and fills in state. The conference's record is held under a shared lock
// while its files are read: a poster holds it exclusively from a copy's text
// block to its index entry, so what is checked is never half a copy.
Verification verify_conference_files(const ProgramContext& program, ConferenceFiles& files, ConferenceState& state);

}  // namespace corvale::tools
