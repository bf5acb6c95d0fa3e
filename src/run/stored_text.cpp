#include "run/stored_text.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/text_input.h"
#include "run/cp437.h"

namespace corvale {
namespace {

void report_losses(const TextOptions& options, const std::string& where, const std::vector<Cp437Loss>& losses,
                   bool with_line) {
    std::fflush(stdout);
    for (const Cp437Loss& loss : losses) {
        const std::string place = with_line ? where + " line " + std::to_string(loss.line) : where;
        std::fprintf(stderr, "%s: %s: %s has no code page 437 form; stored as \"%s\"\n", options.program,
                     place.c_str(), describe_character(loss).c_str(), loss.stored.c_str());
    }
}

Cp437Converter& converter(const TextOptions& options) {
    static Cp437Converter instance;
    if (!instance.available()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: --utf8 needs the C library's IBM437 conversion (iconv), which this system lacks\n",
                     options.program);
        platform::exit_process(1);
    }
    return instance;
}

// Stores text (in place, size bytes of room) converted, cut to fit.
void store_converted(const TextOptions& options, const std::string& where, char* text, std::size_t size,
                     bool may_end_cut) {
    std::vector<Cp437Loss> losses;
    const std::string stored = converter(options).to_cp437(text, losses, may_end_cut);
    std::snprintf(text, size, "%s", stored.c_str());
    report_losses(options, where, losses, false);
}

bool message_losses_reported = false;

}  // namespace

bool read_whole_text(const char* file_name, std::string& text) {
    std::unique_ptr<platform::TextInput> input = platform::TextInput::open(file_name);
    if (!input) return false;
    text.clear();
    for (int c = input->get(); c >= 0; c = input->get()) text += static_cast<char>(c);
    return true;
}

void store_job_texts(const TextOptions& options, JobSpec& job, RecipientTable& recipients) {
    if (!options.utf8) return;
    store_converted(options, "the subject", job.subject, subject_size, std::strlen(job.subject) == subject_size - 1);
    for (int i = 0; i < recipients.count; ++i)
        store_converted(options, std::string(job.names_file) + ", " + recipients.names[i], recipients.names[i],
                        recipient_name_size, false);
}

void build_stored_message_text(const TextOptions& options, const char* message_file, MessageText& message) {
    if (!options.utf8) {
        build_message_text(message_file, message);
        return;
    }
    std::string text;
    if (!read_whole_text(message_file, text)) report_message_file_unopenable(message_file);
    std::vector<Cp437Loss> losses;
    std::unique_ptr<platform::TextInput> stored = platform::TextInput::from_bytes(converter(options).to_cp437(text, losses));
    read_message_text(*stored, message);
    if (!message_losses_reported) report_losses(options, message_file, losses, true);
    message_losses_reported = true;
}

}  // namespace corvale
