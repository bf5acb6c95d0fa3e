// SPDX-License-Identifier: MIT
// JSON text for the programs' machine-readable accounts: strings escaped as
// JSON requires, and a small writer of nested objects and arrays, two spaces
// to a level. Every string written is UTF-8: text in code page 437 is
// converted by the code page's table, and a byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

// The text as a JSON string, quotes included: '"', '\' and the control
// characters below 20h escaped (\n, \t and the like, else \u00XX), DEL as
// \u007f, every byte not in well-formed UTF-8 as U+FFFD.
std::string json_string(std::string_view utf8);

// Code page 437 bytes in UTF-8, by the code page's own table; bytes below
// 80h are ASCII.
std::string cp437_to_utf8(std::string_view cp437);

class JsonWriter {
public:
    JsonWriter();

    // A member of the object in hand (key), or an element of the array in
    // hand (key null). A one-line object holds its members on one line,
    // as {"a": 1, "b": 2}.
    void begin_object(const char* key = nullptr, bool one_line = false);
    void end_object();
    void begin_array(const char* key);
    void end_array();
    void string(const char* key, std::string_view utf8);
    void number(const char* key, std::int64_t value);
    void boolean(const char* key, bool value);
    void null(const char* key);

    // The document, ended by a line feed once the outermost value is closed.
    const std::string& text() const { return out_; }

private:
    void start_value(const char* key);
    void close(char bracket);

    struct Level {
        bool empty = true;  // nothing written in it yet
        bool one_line = false;
    };
    std::string out_;
    std::vector<Level> levels_;
};

}  // namespace corvale
