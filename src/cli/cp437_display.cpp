// SPDX-License-Identifier: MIT
#include "cli/cp437_display.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

#include "cli/display_filter.h"

namespace corvale {
namespace {

const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

// Converts a run of printable stored bytes; a byte that will not convert
// becomes "?".
void append_converted(iconv_t conversion, std::string_view run, std::string& out) {
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(run.data());
    std::size_t in_left = run.size();
    char buffer[512];
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t result = iconv(conversion, &in, &in_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (result == static_cast<std::size_t>(-1) && to == buffer) {
            out += '?';
            ++in;
            --in_left;
            iconv(conversion, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

}  // namespace

Cp437Display::Cp437Display(bool raw) : raw_(raw) {
    if (raw_) return;
    std::setlocale(LC_CTYPE, "");
    const std::string target = std::string(nl_langinfo(CODESET)) + "//TRANSLIT";
    const iconv_t conversion = iconv_open(target.c_str(), "IBM437");
    if (conversion != no_conversion) conversion_ = static_cast<void*>(conversion);
}

Cp437Display::~Cp437Display() {
    if (conversion_ != nullptr) iconv_close(static_cast<iconv_t>(conversion_));
}

// The stored bytes are converted first and filtered after: the filter then
// judges the characters the terminal is given.
std::string Cp437Display::show(std::string_view stored) const {
    if (raw_) return std::string(stored);
    std::string converted;
    if (conversion_ != nullptr)
        append_converted(static_cast<iconv_t>(conversion_), stored, converted);
    else
        converted.assign(stored);
    return shown_text(converted);
}

}  // namespace corvale
