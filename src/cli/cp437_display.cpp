// SPDX-License-Identifier: MIT
#include "cli/cp437_display.h"

#include <string>

#include "cli/display_filter.h"
#include "platform/text_conversion.h"

namespace corvale {

Cp437Display::Cp437Display(bool raw, TerminalCharset charset) : raw_(raw), charset_(charset) {
    if (!raw_) conversion_ = std::make_unique<platform::TextConversion>(platform::Conversion::cp437_to_terminal);
}

Cp437Display::~Cp437Display() = default;

// The stored bytes are converted first and filtered after: the filter then
// judges the characters the terminal is given.
std::string Cp437Display::show(std::string_view stored) const {
    if (raw_) return std::string(stored);
    std::string converted;
    if (conversion_ != nullptr && conversion_->available())
        conversion_->convert(stored, converted, platform::Unconvertible::question_mark);
    else
        converted.assign(stored);
    return shown_text(converted, charset_);
}

}  // namespace corvale
