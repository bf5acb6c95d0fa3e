// SPDX-License-Identifier: MIT
// A failure that ends a run, as one value: what went wrong, on which board
// file, and what its message needs. The board layer throws it, and so does
// the run above it; each program has one handler at its top that prints it.
// The platform and file layers report by their results and never throw it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvale {

enum class FailureKind : std::uint8_t {
    // The job and its texts.
    job_file_name_too_long,
    job_file_unopenable,
    job_word_too_long,
    names_file_unopenable,
    too_many_recipients,
    invalid_conference,
    message_file_unopenable,
    utf8_unavailable,
    // A board file that cannot be opened, read, written or held.
    unable_to_open,
    disk_read_error,
    disk_write_error,
    record_locked,
    // The run's memory.
    not_enough_memory,
    // What does not fit the board's fixed-size and 16-bit fields.
    path_too_long,
    main_dir_too_long,
    too_many_users,
    too_many_conferences,
    supplement_too_long,
    supplement_too_short,
    supplement_not_whole,
    // What a conference cannot take.
    header_file_full,
    text_file_full,
    text_file_shorter,
    counter_behind_headers,
    text_file_missing,
    message_numbers_used_up,
};

// How many kinds there are: the last kind above and one.
inline constexpr int failure_kind_count = static_cast<int>(FailureKind::message_numbers_used_up) + 1;

// Why a failure came about, where its kind has more than one way to come
// about. Most say it with the errno they carry; these say what it cannot.
enum class FailureCause : std::uint8_t {
    system_error,       // the errno in system_error says it, when one is known
    hold_budget_spent,  // another node kept the file's end or record locked until this run's hold budget ran out
    file_too_short,     // a read found the file ending before the bytes it needed
    stopped_by_signal,  // a stop signal cut short a wait inside a copy: the copy is left where it waited
};

// The board's files as the messages name them.
enum class BoardFileId : std::uint8_t {
    none,
    sysdat1,
    sysdat2,
    node,
    doors,
    mconf,
    farea,
    users_dat,
    users_sup,
    users_idx,
    alias_idx,
    conference_ptr,
    conference_idx,
    conference_txt,
};

// "SYSDAT1.DAT", "Conference PTR file", ...; "" for none.
const char* board_file_name(BoardFileId file);

// The kind as a word a script can read ("disk_write_error"): the
// enumerator's own name.
const char* failure_kind_name(FailureKind kind);

struct Failure {
    // As much as the board program's 1,024-byte message could show.
    static constexpr std::size_t text_size = 1024;
    static constexpr std::size_t path_size = 128;

    FailureKind kind = FailureKind::not_enough_memory;
    BoardFileId file = BoardFileId::none;
    // The errno of the last call that failed; 0 when none is known.
    int system_error = 0;
    FailureCause cause = FailureCause::system_error;
    // The numbers the message needs, in the order it shows them.
    long numbers[3] = {};
    // The name or path the message shows, and a second text (a job word).
    char text[text_size] = "";
    char detail[text_size] = "";
    // The board file's DOS path as the run formed it; "" when not known.
    char dos_path[path_size] = "";

    explicit Failure(FailureKind failure_kind) : kind(failure_kind) {}
    Failure(FailureKind failure_kind, BoardFileId board_file) : kind(failure_kind), file(board_file) {}

    // Each setter cuts what does not fit; the message shows no more.
    Failure& with_text(std::string_view value);
    Failure& with_detail(std::string_view value);
    Failure& with_dos_path(std::string_view value);
    Failure& with_numbers(long first, long second = 0, long third = 0);
    Failure& because(int error);
    Failure& with_cause(FailureCause why);
};

// The message the board's program prints for the failure, byte for byte,
// into out (cut to out_size - 1 bytes); returns out.
char* format_failure(const Failure& failure, char* out, std::size_t out_size);

}  // namespace corvale
