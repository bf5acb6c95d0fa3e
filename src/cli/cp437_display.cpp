// SPDX-License-Identifier: MIT
#include "cli/cp437_display.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

#include "cli/display_filter.h"
#include "cli/iconv_conversion.h"

namespace corvale {
namespace {

const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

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
        convert_through(conversion_, stored, converted, Unconvertible::question_mark);
    else
        converted.assign(stored);
    return shown_text(converted);
}

}  // namespace corvale
