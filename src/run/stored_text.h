// SPDX-License-Identifier: MIT
// The texts of a job as they are stored: as their bytes stand, or, with
// --utf8, taken as UTF-8 and stored in code page 437.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/program_context.h"
#include "run/job.h"
#include "run/message_text.h"

namespace corvale {

struct TextOptions {
    bool utf8 = false;
    // The program whose reporter tells of characters without a form; a run
    // always gives one.
    const ProgramContext* program = nullptr;
};

class Cp437Converter;

// The job's texts as one run stores them: the conversion, when asked for,
// and what it has reported.
class TextStore {
public:
    explicit TextStore(const TextOptions& options);
    ~TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // The program that reports.
    const ProgramContext& program() const { return *options_.program; }

    // With utf8, turns the subject and every recipient entry of the table
    // into code page 437 in place, reporting each character that has no
    // form there on standard error. The subject's UTF-8 was read at most 80
    // bytes long: a character cut by that limit is dropped whole. The subject
    // and the names are cut to their header fields (40 and 30 bytes) between
    // whole characters, and message lines split so. Without
    // utf8, leaves them alone. Ends the program when the conversion is not
    // to be had.
    void store_job_texts(JobSpec& job, RecipientTable& recipients);

    // The message text as it is stored: build_message_text, or with utf8
    // the file's text converted first, so that line splits and limits count
    // stored bytes. Characters without a form are reported once per run.
    void build_stored_message_text(const char* message_file, MessageText& message);

private:
    Cp437Converter& converter();
    void store_converted(const std::string& where, char* text, std::size_t size, bool may_end_cut,
                         std::size_t field_bytes);

    TextOptions options_;
    std::unique_ptr<Cp437Converter> converter_;
    bool message_losses_reported_ = false;
};

// The whole text of a file as text input reads it (carriage returns
// dropped, up to a Ctrl-Z); false when it cannot be opened or read whole.
bool read_whole_text(const char* file_name, std::string& text);

}  // namespace corvale
