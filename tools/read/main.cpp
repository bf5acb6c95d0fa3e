// SPDX-License-Identifier: MIT
// kestr-read BOARDDIR CONFERENCE [--from N] [--text] [--verify]: lists a
// conference's messages, shows their text, or checks the conference's files
// for inconsistencies. Reads only: every file is opened "rb" deny-none.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/conference_files.h"
#include "cli/command_line.h"
#include "cli/cp437_display.h"
#include "cli/display_filter.h"
#include "cli/program_options.h"
#include "conference_check.h"
#include "conference_reader.h"
#include "platform/signals.h"
#include "platform/text_conversion.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

constexpr char tool_name[] = "kestr-read";

constexpr OptionSpec read_options[] = {
    {"--from", nullptr, "N", "start at the first message numbered N or more"},
    {"--text", nullptr, nullptr, "print each message's text, one stored line per line"},
    {"--raw", nullptr, nullptr,
     "write the stored bytes as they are (code page 437);\n"
     "without it text is shown in the terminal's character\n"
     "set and control characters as ^X (ESC as ^[)"},
    {"--verify", nullptr, nullptr,
     "check the conference's files and report every\n"
     "inconsistency (lists nothing; not combined with --from\n"
     "or --text)"},
};

// The one description of the command line: parsing, the usage line and the common options all take
// it from here, so a new option is added to read_options and then fetched by name in
// parse_arguments.
const ProgramSpec& read_program() {
    static constexpr ProgramSpec spec{
        "kestr-read",
        "BOARDDIR CONFERENCE",
        2,
        "board directory",
        "BOARDDIR and CONFERENCE are needed (see --help)",
        "Lists the messages of a conference of the board whose main directory is\n"
        "BOARDDIR (the directory holding MWORK; a host path or a DOS path).\n",
        read_options,
        "Reads only. Exit codes: 0 success, 1 a problem found or an error, 2 bad usage.\n",
        true,
    };
    return spec;
}

// The defaults are those of a plain listing: every message, sizes without text, shown through the
// character set conversion.
struct Options {
    const char* board_dir = nullptr;
    std::int16_t conference = 0;
    // Kept apart from the number because each 32-bit value, 0 and negative ones included, is a
    // valid argument of --from; no value is left over to mean "not given".
    bool from_given = false;
    std::int32_t from = 0;
    bool text = false;
    bool verify = false;
    bool raw = false;
};

// How the stored names, subjects and texts are shown.

// Reads the command line into options; -1 to go on, or the exit code.
int parse_arguments(const ProgramContext& program, int argc, char** argv, Options& options) {
    const CommandLine command = read_command_line(read_program(), argc, argv);
    // This must come before the operands are used: they are indexed below without a look at how
    // many there are.
    const int early_end = handle_common_options(program, read_program(), command);
    if (early_end != -1) return early_end;
    auto bad_usage = [&program](const char* why) {
        return refuse_usage(program, usage_line(read_program()).c_str(), why);
    };
    long value = 0;
    options.board_dir = command.operands[0];
    // The upper limit is the largest std::int16_t, so the cast below cannot change the number.
    // Whether the board has such a conference is decided later, by find_conference.
    if (!parse_number(command.operands[1], 1, 32767, value)) return bad_usage("CONFERENCE is a number from 1 to 32767");
    options.conference = static_cast<std::int16_t>(value);
    options.text = command.has("--text");
    options.verify = command.has("--verify");
    options.raw = command.has("--raw");
    if (const char* number = command.value("--from")) {
        // The range is that of a stored message number, which keeps the cast to 32 bits exact.
        if (!parse_number(number, INT32_MIN, INT32_MAX, value)) return bad_usage("--from takes a whole message number");
        options.from_given = true;
        options.from = static_cast<std::int32_t>(value);
    }
    // Tested after all options are read, so the order in which they were typed does not matter.
    // --raw is not refused beside --verify.
    if (options.verify && (options.text || options.from_given))
        return bad_usage("--verify checks the whole conference and takes neither --from nor --text");
    return -1;
}

// ---- Listing --------------------------------------------------------------

// What a listing writes through: the tool's reporter and the display of
// stored text it asked for.
struct Listing {
    // Both are references, so a Listing must not outlive the program context and display it was
    // made from.
    ProgramContext& program;
    const Cp437Display& display;
};

void print_text_lines(const Cp437Display& display, const std::vector<std::uint8_t>& plain) {
    std::size_t start = 0;
    // The loop goes one step past the last byte so that a final line without its closing zero is
    // still printed. For "Hi", 0, 0, "Bye" (7 bytes) the lines are "Hi" at i = 2, an empty one at
    // i = 3 and "Bye" at i = 7.
    for (std::size_t i = 0; i <= plain.size(); ++i) {
        if (i < plain.size() && plain[i] != 0) continue;
        // When the text ends in a zero, start already equals the size and no extra empty line is
        // printed. Empty text prints nothing for the same reason.
        if (i == plain.size() && start == i) break;
        const std::string_view line(reinterpret_cast<const char*>(plain.data() + start), i - start);
        std::printf("    %s\n", display.show(line).c_str());
        start = i + 1;
    }
}

void print_text_size(const StoredText& text) {
    if (text.packed())
        std::printf("Text: %u bytes, packed in %u\n", static_cast<unsigned>(text.plain.size()),
                    static_cast<unsigned>(text.stored_length));
    else
        std::printf("Text: %u bytes, plain\n", static_cast<unsigned>(text.stored_length));
}

MsgHeader header_of(const ConferenceReads& reads, std::int32_t record) {
    MsgHeader header;
    // The bytes are copied into a MsgHeader so that fields can be read through its accessors.
    // Records count from 1, and record must not exceed the number of headers read.
    std::memcpy(header.data(), reads.headers.record(record), MsgHeader::size);
    return header;
}

// One message's line, and its text when asked; false when its text cannot
// be read back.
bool list_message(const Listing& listing, ConferenceReads& reads, std::int32_t record, bool with_text) {
    const MsgHeader header = header_of(reads, record);
    auto field = [&listing](std::string_view text) { return listing.display.show(text); };
    // The line is left open here; the text size, or "unreadable", completes it below.
    std::printf("%6d  %s  From: %s  To: %s  Subject: %s  ", static_cast<int>(header.get(MsgHeader::message_number)),
                field(header.get(MsgHeader::date_time)).c_str(), field(header.get(MsgHeader::from_name)).c_str(),
                field(header.get(MsgHeader::to_name)).c_str(), field(header.get(MsgHeader::subject)).c_str());
    // The block is read even without --text, because its unpacked size is part of the line and a
    // fault must show in the exit code.
    const StoredText text = read_text_block(*reads.text, header.get(MsgHeader::text_offset));
    if (text.fault != TextFault::none) {
        std::printf("Text: unreadable\n");
        // The reason goes through the reporter, apart from the listing, which only says that the
        // text is unreadable.
        listing.program.report("message %d: %s", static_cast<int>(header.get(MsgHeader::message_number)),
                               describe_fault(text, header.get(MsgHeader::text_offset)).c_str());
        return false;
    }
    print_text_size(text);
    if (with_text) {
        print_text_lines(listing.display, text.plain);
        std::printf("\n");
    }
    return true;
}

// The record of the first index entry, in index order, whose number is not
// below from; 0 when there is none.
std::int32_t first_entry_from(const RecordsRead& index, std::int32_t from) {
    MsgIndexEntry entry;
    for (std::int32_t n = 1; n <= index.count; ++n) {
        std::memcpy(entry.data(), index.record(n), MsgIndexEntry::size);
        // With entries numbered 41 and 42, from = 42 gives 2, from = 5 gives 1 and from = 43 gives
        // 0. Records start at 1, which leaves 0 free for "none".
        if (entry.get(MsgIndexEntry::message_number) >= from) return n;
    }
    return 0;
}

int list_messages(const Listing& listing, ConferenceReads& reads, const ConferenceState& state,
                  const Options& options) {
    std::printf("Conference %d: %d messages, last message number %d\n", static_cast<int>(state.conference),
                static_cast<int>(state.headers), static_cast<int>(state.last_message_number));
    std::int32_t first = 1;
    if (options.from_given) {
        // The position found in the index is used as a header record number, so this relies on
        // entry n describing header n. Everything from there to the end is listed; later numbers
        // are not compared with --from again.
        first = first_entry_from(reads.index, options.from);
        if (first == 0) {
            std::printf("No message numbered %d or more.\n", static_cast<int>(options.from));
            // Finding nothing that new is an ordinary answer, not a problem.
            return exit_success;
        }
    }
    bool all_read = true;
    for (std::int32_t record = first; record <= state.headers; ++record) {
        // list_message stands first in the expression so that it runs even after an earlier
        // message failed. The other order would skip the rest of the conference after the first
        // unreadable text.
        all_read = list_message(listing, reads, record, options.text) && all_read;
        // Checked after each message, so a long listing does not run on when its output can no
        // longer be written.
        listing.program.stop_if_output_failed();
    }
    return all_read ? exit_success : exit_problem;
}

void report_no_files(const ConferenceState& state) {
    // The list holds one name or two joined by " and ", so the separator alone decides between
    // singular and plural: "IDX file is ... creates it", "IDX and TXT files are ... creates them".
    const bool one_file = state.files_to_come.find(" and ") == std::string::npos;
    if (state.files_to_come.empty())
        std::printf(
            "Conference %d: no messages yet (its PTR, IDX and TXT files do not exist), "
            "last message number %d\n",
            static_cast<int>(state.conference), static_cast<int>(state.last_message_number));
    else
        std::printf(
            "Conference %d: no messages yet (its %s %s not there yet; the first posting creates %s), "
            "last message number %d\n",
            static_cast<int>(state.conference), state.files_to_come.c_str(), one_file ? "file is" : "files are",
            one_file ? "it" : "them", static_cast<int>(state.last_message_number));
}

// Prints what the check of the conference found, once its files are let go.
int verify_conference(const ProgramContext& program, ConferenceFiles& files, ConferenceState& state) {
    const Verification verification = verify_conference_files(program, files, state);
    // The missing file has been reported by then, so only the exit code is left to give.
    if (!verification.files_read) return exit_problem;
    if (verification.no_files) {
        report_no_files(state);
        return exit_success;
    }
    const Findings& findings = verification.findings;
    for (const std::string& line : findings.lines()) std::printf("%s\n", line.c_str());
    std::printf("Conference %d: %d messages checked, %d problems, %d warnings\n", static_cast<int>(state.conference),
                static_cast<int>(state.headers), findings.problems(), findings.warnings());
    // Warnings are counted and printed but leave the exit code at success; one problem is enough
    // to change it.
    return findings.problems() > 0 ? exit_problem : exit_success;
}

int list_conference(const Listing& listing, ConferenceFiles& files, ConferenceState& state, const Options& options) {
    // A listing holds no region on the record, hence the null; MCONF.DAT is closed again before
    // the conference's own files are opened.
    read_conference_record(files, nullptr, state);
    ConferenceReads reads;
    bool no_files = false;
    if (!read_conference_files(listing.program, files, state, reads, no_files)) return exit_problem;
    if (no_files) {
        report_no_files(state);
        return exit_success;
    }
    return list_messages(listing, reads, state, options);
}

int run(ProgramContext& program, int argc, char** argv) {
    // It only reads: a stop signal ends it at once.
    platform::end_on_stop_signals(program.name());
    Options options;
    const int early_end = parse_arguments(program, argc, argv, options);
    if (early_end != -1) return early_end;
    Board board(BoardAccess::read_only);
    if (!take_board_dir(board.place, options.board_dir)) {
        // The last character of the directory buffer is kept for the terminating zero, hence one
        // less than its size.
        program.report("BOARDDIR is longer than %d characters", static_cast<int>(bbs_dir_size - 1));
        return exit_problem;
    }
    // Done once the board directory is known and before the first board file is opened.
    detect_locking(program, board.place);
    ConferenceFiles& files = board.conferences;
    // Text is shown in the terminal's character set, with the closest forms
    // its locale knows.
    if (!options.raw) platform::set_locale_from_environment();
    const Cp437Display shown(options.raw, program.charset());
    ConferenceState state;
    state.conference = options.conference;
    // Both ways on depend on this call: it opens MCONF.DAT, from which the conference's record is
    // then read, and makes sure that record exists.
    if (!find_conference(program, files, options.conference)) return exit_problem;
    if (options.verify) return verify_conference(program, files, state);
    return list_conference(Listing{program, shown}, files, state, options);
}

}  // namespace
}  // namespace corvale::tools

int main(int argc, char** argv) {
    // Created outside run_tool because the call and the lambda both use it; the lambda captures it
    // by reference.
    corvale::ProgramContext program(corvale::tools::tool_name);
    return corvale::tools::run_tool(program, [&] { return corvale::tools::run(program, argc, argv); });
}
