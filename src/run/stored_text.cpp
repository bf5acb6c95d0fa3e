// SPDX-License-Identifier: MIT
#include "run/stored_text.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "bbsdata/conference_records.h"
#include "bbsdata/failure.h"
#include "cli/cp437.h"
#include "cli/program_context.h"
#include "platform/text_input.h"

namespace corvale {
namespace {

// Converts a job's texts from UTF-8 to code page 437 when that is asked for, and reports each
// character that had to be replaced. Subject and names are rewritten in their own buffers, while
// the message file is read whole, converted in memory and then handed to the ordinary message
// reader. Both ways share one converter, made on first use. Standard output is flushed before the
// reports so that they follow what was printed earlier.
void report_losses(const TextOptions& options, const std::string& where, const std::vector<Cp437Loss>& losses,
                   bool with_line) {
    std::fflush(stdout);
    for (const Cp437Loss& loss : losses) {
        const std::string place = with_line ? where + " line " + std::to_string(loss.line) : where;
        options.program->report("%s: %s has no code page 437 form; stored as \"%s\"", place.c_str(),
                                describe_character(loss).c_str(), loss.stored.c_str());
    }
}

}  // namespace

TextStore::TextStore(const TextOptions& options) : options_(options) {}

// Defined here because the header only declares Cp437Converter, and unique_ptr needs the complete
// type to delete it.
TextStore::~TextStore() = default;

Cp437Converter& TextStore::converter() {
    // Made only when a text needs converting, so a run without utf8 never fails for want of the
    // conversion.
    if (!converter_) converter_ = std::make_unique<Cp437Converter>();
    if (!converter_->available()) throw Failure(FailureKind::utf8_unavailable);
    return *converter_;
}

// Stores text (in place, size bytes of room) converted, so that the room and
// the cut of its header field (field_bytes) fall between whole characters.
void TextStore::store_converted(const std::string& where, char* text, std::size_t size, bool may_end_cut,
                                std::size_t field_bytes) {
    std::vector<Cp437Loss> losses;
    Cp437Fit fit;
    // One byte of the buffer is kept for the terminating zero.
    fit.most_bytes = size - 1;
    fit.field_cut = field_bytes;
    const std::string stored = converter().to_cp437(text, losses, may_end_cut, fit);
    std::snprintf(text, size, "%s", stored.c_str());
    report_losses(options_, where, losses, false);
}

namespace {

// The text read, or the errno of the open or the read that failed; what a
// failed read brought is left in text.
platform::IoResult<bool> read_text(const char* file_name, std::string& text) {
    platform::IoResult<std::unique_ptr<platform::TextInput>> opened = platform::TextInput::open(file_name);
    if (!opened) return opened.error();
    platform::TextInput& input = *opened.value();
    text.clear();
    // A negative value ends the loop both at the end of the text and on a read error; the check
    // after it tells the two apart.
    for (int c = input.get(); c >= 0; c = input.get()) text += static_cast<char>(c);
    if (input.failed()) return platform::IoError{platform::IoStatus::failed, input.read_error()};
    return true;
}

}  // namespace

bool read_whole_text(const char* file_name, std::string& text) { return read_text(file_name, text).ok(); }

void TextStore::store_job_texts(JobSpec& job, RecipientTable& recipients) {
    if (!options_.utf8) return;
    // A subject that fills its buffer may have lost the end of its last character, so only then
    // may the text end in a cut one.
    store_converted("the subject", job.subject, subject_size, std::strlen(job.subject) == subject_size - 1,
                    MsgHeader::subject.width - 1);
    // The place is built as a separate string first, so reports still show the entry as it was
    // listed after the buffer is overwritten.
    for (int i = 0; i < recipients.count; ++i)
        store_converted(std::string(job.names_file) + ", " + recipients.names[i], recipients.names[i],
                        recipient_name_size, false, MsgHeader::to_name.width - 1);
}

void TextStore::build_stored_message_text(const char* message_file, MessageText& message) {
    if (!options_.utf8) {
        build_message_text(message_file, message);
        return;
    }
    std::string text;
    if (const platform::IoResult<bool> read = read_text(message_file, text); !read)
        report_message_file_unopenable(message_file, read.error().error);
    std::vector<Cp437Loss> losses;
    Cp437Fit fit;
    fit.line_piece = max_message_line_length;
    // The converted bytes are read like a file, so line splits and limits count stored bytes, not
    // UTF-8 ones.
    std::unique_ptr<platform::TextInput> stored =
        platform::TextInput::from_bytes(converter().to_cp437(text, losses, false, fit));
    read_message_text(*stored, message);
    if (!message_losses_reported_) report_losses(options_, message_file, losses, true);
    // Set after the first build, so building the same text again repeats no report.
    message_losses_reported_ = true;
}

}  // namespace corvale
