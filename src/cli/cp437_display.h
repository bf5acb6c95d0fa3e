// SPDX-License-Identifier: MIT
// Stored text, which is in code page 437, as a terminal shows it: in the
// terminal's character set, with control characters made visible.
#pragma once

#include <string>
#include <string_view>

namespace corvale {

class Cp437Display {
public:
    // raw: the stored bytes go out as they are. Otherwise the character set
    // is the locale's (LC_CTYPE from the environment), UTF-8 under a UTF-8
    // locale.
    explicit Cp437Display(bool raw);
    ~Cp437Display();
    Cp437Display(const Cp437Display&) = delete;
    Cp437Display& operator=(const Cp437Display&) = delete;

    // One field of stored text converted (a character the charset lacks as
    // its closest form or "?"), then through the display filter: no stored
    // byte drives the terminal, a line feed included.
    std::string show(std::string_view stored) const;

private:
    bool raw_;
    void* conversion_ = nullptr;
};

}  // namespace corvale
