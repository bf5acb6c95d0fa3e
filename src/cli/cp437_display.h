// SPDX-License-Identifier: MIT
// Stored text, which is in code page 437, as a terminal shows it: in the
// terminal's character set, with control characters made visible.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/display_filter.h"

namespace corvale {

namespace platform {
class TextConversion;
}

class Cp437Display {
public:
    // raw: the stored bytes go out as they are. Otherwise the character set
    // is the program's locale's, which the program takes from the
    // environment first (platform::set_locale_from_environment), UTF-8 under
    // a UTF-8 locale.
    Cp437Display(bool raw, TerminalCharset charset);
    ~Cp437Display();
    Cp437Display(const Cp437Display&) = delete;
    Cp437Display& operator=(const Cp437Display&) = delete;

    // One field of stored text converted (a character the charset lacks as
    // its closest form or "?"), then through the display filter: no stored
    // byte drives the terminal, a line feed included.
    std::string show(std::string_view stored) const;

private:
    bool raw_;
    TerminalCharset charset_;
    std::unique_ptr<platform::TextConversion> conversion_;
};

}  // namespace corvale
