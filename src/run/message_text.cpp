// SPDX-License-Identifier: MIT
#include "run/message_text.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "bbsdata/failure.h"
#include "platform/text_input.h"

namespace corvale {

namespace {

// The name as the failure message shows it: ASCII upper case, cut to fit.
void upper_case_copy(const char* name, char* out, std::size_t size) {
    std::size_t used = 0;
    // Stops one short of size to leave room for the NUL: with the caller's 256 bytes, at most 255
    // characters are kept.
    for (; name[used] != '\0' && used + 1 < size; ++used) {
        const char c = name[used];
        out[used] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[used] = '\0';
}

}  // namespace

void report_message_file_unopenable(const char* message_file, int error) {
    char upper[256];
    upper_case_copy(message_file, upper, sizeof upper);
    throw Failure(FailureKind::message_file_unopenable).with_text(upper).because(error);
}

void build_message_text(const char* message_file, MessageText& message) {
    platform::IoResult<std::unique_ptr<platform::TextInput>> opened = platform::TextInput::open(message_file);
    if (!opened) report_message_file_unopenable(message_file, opened.error().error);
    // The reader still belongs to opened, which must outlive this reference.
    platform::TextInput& input = *opened.value();
    read_message_text(input, message);
    // A copy is never posted with a text that a failed read cut short.
    if (input.failed()) report_message_file_unopenable(message_file, input.read_error());
}

// A failed read ends the loop just as the end of the file does, so the caller must ask failed()
// afterwards, as build_message_text does.
void read_message_text(platform::TextInput& input_stream, MessageText& message) {
    platform::TextInput* input = &input_stream;
    message.length = 0;
    message.text[0] = '\0';
    char piece[max_message_line_length + 1];
    // Counts stored pieces, so a file line that arrives in several uses up several of the 200.
    for (std::size_t lines = 0; lines < max_message_lines && !input->at_end(); ++lines) {
        if (input->read_line(piece, static_cast<int>(sizeof piece)) == nullptr) break;
        chop_newline(piece);
        if (piece[0] == '\0') std::strcpy(piece, " ");
        // A NUL inside the piece ends it there.
        const std::size_t stored = std::strlen(piece) + 1;
        // Keeps length at 39999 or less: at 39990, a piece of 8 characters takes 9 bytes and fits,
        // one of 9 does not. The first misfit ends the text, even if later lines are shorter.
        if (message.length + stored >= message_text_size) break;
        std::memcpy(message.text + message.length, piece, stored);
        message.length = static_cast<std::uint16_t>(message.length + stored);
    }
}

void chop_newline(char* text) {
    const std::size_t length = std::strlen(text);
    // The length test keeps an empty text from being indexed before its start.
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

}  // namespace corvale
