// SPDX-License-Identifier: MIT
#include "cli/cp437.h"

#include <iconv.h>

#include <cstdio>

namespace corvale {
namespace {

const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

iconv_t as_descriptor(void* handle) { return static_cast<iconv_t>(handle); }

void* open_conversion(const char* to, const char* from) {
    const iconv_t descriptor = iconv_open(to, from);
    return descriptor == no_conversion ? nullptr : static_cast<void*>(descriptor);
}

// The bytes one conversion makes of a whole input; false when any of it
// cannot be converted.
bool convert_all(void* handle, std::string_view input, std::string& output) {
    const iconv_t descriptor = as_descriptor(handle);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    output.clear();
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[256];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(descriptor, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result == static_cast<std::size_t>(-1) && out == buffer) return false;
    }
    return true;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence a lead byte starts, or 0 for a byte that
// starts none.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whole sequences only: the length of a complete, well-formed one at text,
// 0 for none, and cut set when the text ends inside it.
std::size_t sequence_at(std::string_view text, bool& cut) {
    cut = false;
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[0]));
    if (length == 0) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) {
            cut = true;
            return 0;
        }
        if (!is_continuation(static_cast<unsigned char>(text[i]))) return 0;
    }
    return length;
}

std::uint32_t code_point_of(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    std::uint32_t value = lead & (0x7Fu >> sequence.size());
    for (std::size_t i = 1; i < sequence.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
    return value;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

Cp437Converter::Cp437Converter()
    : exact_(open_conversion("IBM437", "UTF-8")),
      closest_(open_conversion("IBM437//TRANSLIT", "UTF-8")),
      back_(open_conversion("UTF-8", "IBM437")) {}

Cp437Converter::~Cp437Converter() {
    for (void* handle : {exact_, closest_, back_})
        if (handle != nullptr) iconv_close(as_descriptor(handle));
}

bool Cp437Converter::available() const { return exact_ != nullptr && closest_ != nullptr && back_ != nullptr; }

std::string Cp437Converter::to_cp437(std::string_view utf8, std::vector<Cp437Loss>& losses, bool may_end_cut) {
    std::string stored;
    if (utf8.substr(0, byte_order_mark.size()) == byte_order_mark) utf8.remove_prefix(byte_order_mark.size());
    std::size_t line = 1;
    std::string converted;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x80) {
            stored += static_cast<char>(byte);
            if (byte == '\n') ++line;
            ++at;
            continue;
        }
        bool cut = false;
        const std::size_t length = sequence_at(utf8.substr(at), cut);
        if (cut && may_end_cut) break;
        if (length == 0) {
            losses.push_back({line, std::string(1, static_cast<char>(byte)), 0, "?"});
            stored += '?';
            ++at;
            continue;
        }
        const std::string_view sequence = utf8.substr(at, length);
        at += length;
        if (convert_all(exact_, sequence, converted)) {
            stored += converted;
            continue;
        }
        if (!convert_all(closest_, sequence, converted) || converted.empty()) converted.assign(1, '?');
        losses.push_back({line, std::string(sequence), code_point_of(sequence), converted});
        stored += converted;
    }
    return stored;
}

std::string Cp437Converter::to_utf8(std::string_view cp437) {
    std::string text;
    return convert_all(back_, cp437, text) ? text : std::string(cp437);
}

std::size_t first_utf8_line(std::string_view text) {
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') ++line;
        bool cut = false;
        if (static_cast<unsigned char>(text[at]) >= 0x80 && sequence_at(text.substr(at), cut) > 0) return line;
    }
    return 0;
}

std::string describe_character(const Cp437Loss& loss) {
    char text[64];
    if (loss.code_point == 0)
        std::snprintf(text, sizeof text, "byte 0x%02X, which is not UTF-8,",
                      static_cast<unsigned>(static_cast<unsigned char>(loss.character[0])));
    else
        std::snprintf(text, sizeof text, "U+%04X \"%s\"", static_cast<unsigned>(loss.code_point),
                      loss.character.c_str());
    return text;
}

}  // namespace corvale
