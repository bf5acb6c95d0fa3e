// SPDX-License-Identifier: MIT
#include "cli/cp437.h"

#include <cstdio>

#include "cli/display_filter.h"
#include "platform/text_conversion.h"

namespace corvale {
namespace {

// The bytes one conversion makes of a whole input; false when any of it
// cannot be converted.
bool convert_all(const platform::TextConversion& conversion, std::string_view input, std::string& output) {
    output.clear();
    return conversion.convert(input, output, platform::Unconvertible::stop);
}

// Whether text ends inside what would be a well-formed sequence: a lead
// byte and continuation bytes, fewer than the lead asks for.
bool cut_by_end(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || text.size() >= length) return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!is_utf8_continuation(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The bytes from text's start that begin no well-formed sequence: one at
// least, and those after it up to the next byte that starts a character.
std::size_t invalid_run(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && static_cast<unsigned char>(text[length]) >= 0x80 &&
           utf8_sequence_length(text.substr(length)) == 0)
        ++length;
    return length;
}

// Where the stored text may end or be split: between whole characters. A
// character whose stored bytes would pass the room or cross the field's cut
// is left out, and so is all after it; one whose bytes would cross the end
// of a line piece starts the next piece, as a line break before it.
class StoredFit {
public:
    explicit StoredFit(const Cp437Fit& fit) : fit_(fit) {}

    // False when the stored bytes take no more.
    bool append(std::string& stored, std::string_view bytes) {
        if (fit_.line_piece > 0 && piece_ > 0 && bytes.size() > 1 && piece_ + bytes.size() > fit_.line_piece) {
            if (stored.size() + 1 > fit_.most_bytes) return false;
            stored += '\n';
            piece_ = 0;
        }
        if (stored.size() + bytes.size() > fit_.most_bytes) return false;
        if (stored.size() < fit_.field_cut && stored.size() + bytes.size() > fit_.field_cut) return false;
        stored.append(bytes);
        for (const char byte : bytes) piece_ = byte == '\n' || piece_ + 1 == fit_.line_piece ? 0 : piece_ + 1;
        return true;
    }

private:
    Cp437Fit fit_;
    std::size_t piece_ = 0;
};

}  // namespace

Cp437Converter::Cp437Converter()
    : exact_(std::make_unique<platform::TextConversion>(platform::Conversion::utf8_to_cp437)),
      closest_(std::make_unique<platform::TextConversion>(platform::Conversion::utf8_to_cp437_closest)),
      back_(std::make_unique<platform::TextConversion>(platform::Conversion::cp437_to_utf8)) {}

Cp437Converter::~Cp437Converter() = default;

bool Cp437Converter::available() const { return exact_->available() && closest_->available() && back_->available(); }

std::string Cp437Converter::to_cp437(std::string_view utf8, std::vector<Cp437Loss>& losses, bool may_end_cut,
                                     const Cp437Fit& fit) {
    std::string stored;
    StoredFit fits(fit);
    if (utf8.starts_with(utf8_byte_order_mark)) utf8.remove_prefix(utf8_byte_order_mark.size());
    std::size_t line = 1;
    std::string converted;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::string_view rest = utf8.substr(at);
        const auto byte = static_cast<unsigned char>(rest[0]);
        if (byte < 0x80) {
            if (!fits.append(stored, rest.substr(0, 1))) break;
            if (byte == '\n') ++line;
            ++at;
            continue;
        }
        const std::size_t length = utf8_sequence_length(rest);
        if (length == 0 && may_end_cut && cut_by_end(rest)) break;
        if (length == 0) {
            // An overlong form, a surrogate, a broken or stray sequence:
            // bytes that are not UTF-8, whatever character they seem to spell.
            const std::size_t run = invalid_run(rest);
            const std::string marks(run, '?');
            if (!fits.append(stored, marks)) break;
            losses.push_back({line, std::string(rest.substr(0, run)), 0, marks});
            at += run;
            continue;
        }
        const std::string_view sequence = rest.substr(0, length);
        at += length;
        if (convert_all(*exact_, sequence, converted)) {
            if (!fits.append(stored, converted)) break;
            continue;
        }
        if (!convert_all(*closest_, sequence, converted) || converted.empty()) converted.assign(1, '?');
        if (!fits.append(stored, converted)) break;
        losses.push_back({line, std::string(sequence), utf8_code_point(sequence), converted});
    }
    return stored;
}

std::string Cp437Converter::to_utf8(std::string_view cp437) {
    std::string text;
    return convert_all(*back_, cp437, text) ? text : std::string(cp437);
}

std::size_t first_utf8_line(std::string_view text) {
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') ++line;
        if (static_cast<unsigned char>(text[at]) >= 0x80 && utf8_sequence_length(text.substr(at)) > 0) return line;
    }
    return 0;
}

std::string describe_character(const Cp437Loss& loss) {
    char text[64];
    if (loss.code_point != 0) {
        std::snprintf(text, sizeof text, "U+%04X \"%s\"", static_cast<unsigned>(loss.code_point),
                      loss.character.c_str());
        return text;
    }
    std::string bytes;
    for (const char byte : loss.character) {
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        bytes += text;
    }
    return (loss.character.size() == 1 ? "the byte " : "the bytes ") + bytes +
           (loss.character.size() == 1 ? ", which is not UTF-8," : ", which are not UTF-8,");
}

}  // namespace corvale
