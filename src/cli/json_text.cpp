// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <cstdio>

#include "cli/display_filter.h"

namespace corvale {
namespace {

// Code page 437's characters from 80h to FFh.
constexpr char16_t cp437_upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Writes at most three bytes, so c must not exceed U+FFFF; the code page table's char16_t entries
// keep to that. U+00E9 becomes C3 A9, and U+2592 becomes E2 96 92.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char replacement_character[] = "\xEF\xBF\xBD";

}  // namespace

// Consumes the view from the front; each pass removes at least one byte, so the loop ends.
std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        const auto c = static_cast<unsigned char>(utf8.front());
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(utf8);
            // Only the offending byte is replaced, and reading goes on right after it. E2 82
            // followed by a quotation mark gives two U+FFFD, and the quotation mark is still
            // escaped rather than swallowed by the broken sequence.
            if (length == 0) {
                out += replacement_character;
                utf8.remove_prefix(1);
            } else {
                out.append(utf8.substr(0, length));
                utf8.remove_prefix(length);
            }
            continue;
        }
        // Removed before the switch, so that no case has to do it; c keeps the value.
        utf8.remove_prefix(1);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    for (const char byte : cp437) {
        const auto c = static_cast<unsigned char>(byte);
        // The table starts at 80h: byte 82h reads entry 2, U+00E9. Control bytes below 20h pass
        // through unchanged here and are escaped once the result goes through json_string.
        append_utf8(out, c < 0x80 ? c : cp437_upper_half[c - 0x80]);
    }
    return out;
}

JsonWriter::JsonWriter() = default;

// Runs before every value, containers included, and writes what must stand ahead of it: the
// separator, the indentation and the key. The outermost value has no enclosing level and so gets
// no separator. The writer does not check that keys are given in objects and left out in arrays;
// that is up to the caller.
void JsonWriter::start_value(const char* key) {
    if (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.one_line) {
            if (!level.empty) out_ += ", ";
        } else {
            out_ += level.empty ? "\n" : ",\n";
            // The enclosing container is already on the stack, so members of the outermost one are
            // indented by two spaces and those one level deeper by four.
            out_.append(2 * levels_.size(), ' ');
        }
        level.empty = false;
    }
    if (key != nullptr) out_ += json_string(key) + ": ";
}

void JsonWriter::close(char bracket) {
    // Copied, because pop_back destroys the element. A container must be open: back() on an empty
    // vector is undefined, so each end call needs its begin call.
    const Level level = levels_.back();
    levels_.pop_back();
    // An empty container closes on its own line, as {} or []. Otherwise the level is popped first,
    // so the bracket lines up with the line that opened it.
    if (!level.empty && !level.one_line) {
        out_ += "\n";
        out_.append(2 * levels_.size(), ' ');
    }
    out_ += bracket;
    if (levels_.empty()) out_ += "\n";
}

void JsonWriter::begin_object(const char* key, bool one_line) {
    start_value(key);
    out_ += "{";
    // Pushed only after start_value, which has to work on the parent's level. A one-line parent
    // passes its layout on, since a line break inside would split the parent's line.
    levels_.push_back({true, one_line || (!levels_.empty() && levels_.back().one_line)});
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array(const char* key) {
    start_value(key);
    out_ += "[";
    // An array cannot ask for one line itself; it only inherits that from the level around it.
    levels_.push_back({true, !levels_.empty() && levels_.back().one_line});
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(const char* key, std::string_view utf8) {
    start_value(key);
    out_ += json_string(utf8);
}

void JsonWriter::number(const char* key, std::int64_t value) {
    start_value(key);
    out_ += std::to_string(value);
}

void JsonWriter::boolean(const char* key, bool value) {
    start_value(key);
    out_ += value ? "true" : "false";
}

void JsonWriter::null(const char* key) {
    start_value(key);
    out_ += "null";
}

}  // namespace corvale
