// SPDX-License-Identifier: MIT
#include "tool_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coding/lzss_format.h"
#include "fileio/shared_file.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/fatal.h"

namespace corvale::tools {
namespace {

const char* reporting_tool = "kestr-tool";

void print_report(const char* format, va_list values) {
    char message[1024];
    std::vsnprintf(message, sizeof message, format, values);
    platform::console_error_line(reporting_tool, message);
}

void report_and_exit(const char* format, ...) {
    va_list values;
    va_start(values, format);
    print_report(format, values);
    va_end(values);
    platform::exit_process(exit_problem);
}

}  // namespace

void install_reporter(const char* tool_name) {
    reporting_tool = tool_name;
    fatal_hook = report_and_exit;
}

void report(const char* format, ...) {
    va_list values;
    va_start(values, format);
    print_report(format, values);
    va_end(values);
}

void detect_locking(const BoardPlace& place) { detect_share(place.bbs_dir); }

bool take_board_dir(BoardPlace& place, const char* directory) {
    if (std::strlen(directory) >= bbs_dir_size) return false;
    std::strcpy(place.bbs_dir, directory);
    return true;
}

bool find_board_file(const BoardPath& path, std::string& host_path) {
    return platform::resolve_dos_path(path.text, platform::PathIntent::existing, host_path);
}

bool parse_number(const char* text, long lowest, long highest, long& value) {
    const char first = *text == '+' || *text == '-' ? text[1] : text[0];
    if (first < '0' || first > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = parsed;
    return true;
}

namespace {

// Bits of packed text, most significant first; false once the data has run out.
class BitWalker {
public:
    BitWalker(const std::uint8_t* data, std::uint16_t length) : data_(data), bits_left_(8u * length) {}

    bool take(int count, unsigned& value) {
        if (bits_left_ < static_cast<std::uint32_t>(count)) return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t byte = data_[position_ / 8];
            value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        bits_left_ -= static_cast<std::uint32_t>(count);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::uint32_t bits_left_;
    std::uint32_t position_ = 0;
};

}  // namespace

PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length) {
    using namespace lzss_format;
    PackedExtent extent;
    BitWalker bits(data, length);
    unsigned flag = 0;
    unsigned field = 0;
    while (bits.take(1, flag)) {
        if (flag == literal_flag) {
            if (!bits.take(byte_bits, field)) break;
            ++extent.plain_length;
            continue;
        }
        if (!bits.take(position_bits, field)) break;
        if (field == end_position) {
            extent.has_end = true;
            break;
        }
        if (!bits.take(length_bits, field)) break;
        extent.plain_length += field + min_match;
    }
    return extent;
}

TextShape shape_of_text(const std::uint8_t* text, std::size_t length) {
    TextShape shape;
    bool line_has_text = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != 0) {
            line_has_text = true;
            continue;
        }
        if (!line_has_text) shape.empty_line = true;
        ++shape.lines;
        line_has_text = false;
    }
    if (line_has_text) {
        shape.no_final_nul = true;
        ++shape.lines;
    }
    return shape;
}

}  // namespace corvale::tools
