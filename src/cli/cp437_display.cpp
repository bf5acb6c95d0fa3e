// SPDX-License-Identifier: MIT
#include "cli/cp437_display.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

namespace corvale {
namespace {

const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

bool is_control(unsigned char byte) { return (byte < 0x20 && byte != '\n') || byte == 0x7F; }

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

std::string Cp437Display::show(std::string_view stored) const {
    if (raw_) return std::string(stored);
    std::string out;
    std::size_t run_start = 0;
    auto flush_run = [&](std::size_t end) {
        const std::string_view run = stored.substr(run_start, end - run_start);
        if (conversion_ != nullptr)
            append_converted(static_cast<iconv_t>(conversion_), run, out);
        else
            out.append(run);
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (!is_control(byte)) continue;
        flush_run(i);
        out += '^';
        out += static_cast<char>(byte ^ 0x40);
        run_start = i + 1;
    }
    flush_run(stored.size());
    return out;
}

}  // namespace corvale
