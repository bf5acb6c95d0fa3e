// SPDX-License-Identifier: MIT
// What kestr-check warns of beyond what would fail: texts that will not be
// stored as the sysop may expect, and a names file that looks wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cp437.h"
#include "cli/program_context.h"
#include "run/job.h"
#include "run/message_text.h"

namespace corvale {

class UserBase;
struct PostingPlan;

// Stored text as the person reading the check sees it: with --utf8 the
// code page 437 bytes are shown as UTF-8 again.
struct StoredTextDisplay {
    TerminalCharset charset;
    std::unique_ptr<Cp437Converter> converter;  // with --utf8
    std::string operator()(std::string_view stored) const;
};

// The name as a header stores it, cut to its field, and its CRC.
struct HeaderName {
    std::string stored;
    std::uint32_t crc;
};
HeaderName as_header_to_name(const char* name);

inline constexpr char no_recipients_warning[] = "no recipients: nothing to post";

// Where the warnings go. kestr-check's are lines of its report on standard
// output, "warning: TEXT"; kestr's go to standard error as "kestr: warning:
// TEXT", its standard output being the board program's text.
enum class WarningsTo { standard_output, reporter };

class Warnings {
public:
    using Show = std::function<std::string(std::string_view)>;
    // program shows them in its terminal's character set, and with
    // WarningsTo::reporter reports them. show_stored shows text as the board
    // stores it (names, the subject), show_raw bytes as a file holds them
    // (file names, a names file's words).
    Warnings(const ProgramContext& program, WarningsTo to, Show show_stored, Show show_raw);

    void operator()(const std::string& text);
    std::string show_stored(std::string_view text) const { return show_stored_(text); }
    std::string show_raw(std::string_view text) const { return show_raw_(text); }
    // The warnings given so far.
    int count() const { return count_; }
    // Each warning from now on is also kept there, as it is shown.
    void keep_in(std::vector<std::string>* told) { told_ = told; }

private:
    const ProgramContext& program_;
    WarningsTo to_;
    Show show_stored_;
    Show show_raw_;
    int count_ = 0;
    std::vector<std::string>* told_ = nullptr;
};

// "1 line", "2 lines".
std::string counted(std::size_t count, const char* singular, const char* plural);

// The job's files as text input reads them (carriage returns dropped, up to
// a Ctrl-Z), and the job file's first bytes.
struct JobTexts {
    std::string job_start;
    std::string message;
    std::string names;
};

// The job's files as text input reads them, for the warnings; with utf8 the
// message as it is stored, so that its lines and bytes are counted so.
JobTexts read_job_texts(const char* job_file_name, const JobSpec& job, bool utf8);

// Without --utf8, a warning when the job file begins with a byte-order
// mark, whose bytes then begin the message file's name: given before that
// file is opened. Returns the number of warnings.
int warn_about_job_file_mark(const JobTexts& texts, bool utf8, Warnings& warn);

// Gives a warning for each: UTF-8 in a text
// read without --utf8, a byte-order mark of the message or names file, an
// empty subject, message lines or
// bytes that will be left out, a names file whose pairing looks shifted.
// stored is the message as it will be stored. Returns the number of
// warnings.
int warn_about_job(const JobSpec& job, const JobTexts& texts, const MessageText& stored, bool utf8, Warnings& warn);

// A warning for each user file the load found missing beside a board that
// has users (kestr creates none, and raises no counter the file would hold),
// and for a USERS.SUP holding more records than USERS.DAT has users, whose
// layout may no longer be the one MCONF.DAT and FAREA.DAT give. Returns the
// number of warnings.
int warn_about_user_base(const UserBase& users, Warnings& warn);

// A warning for each recipient listed more than once (names as the headers
// will store them); returns the number of warnings.
int warn_about_repeats(const std::vector<std::string>& stored_names, Warnings& warn);

// kestr's warnings before its first copy, the check's own, on standard
// error as "PROGRAM: warning: ...": the job's texts, an empty names file, a
// name listed twice, recipients not in the user base with the close user
// names. Writes nothing. Returns the number of warnings; with told, each is
// also kept there as it is shown. Throws the failure of a wait that gave up
// (a user file held past the minute): the run's own open of that file would
// only wait a second minute.
int warn_before_posting(const PostingPlan& plan, const ProgramContext& program,
                        std::vector<std::string>* told = nullptr);

}  // namespace corvale
