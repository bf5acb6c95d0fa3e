// SPDX-License-Identifier: MIT
// Code page 437, UTF-8 and the terminal's character set through Windows'
// own conversions (MultiByteToWideChar and WideCharToMultiByte), which know
// code page 437 on every Windows. A character is converted one at a time,
// so that one that cannot be stops the conversion right before it.
#include "platform/text_conversion.h"

#include <cstdlib>
#include <cstring>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

constexpr UINT cp437 = 437;
constexpr UINT ascii = 20127;

// What one conversion goes between; closest: a character without an exact
// form takes its closest one where Windows knows it, else "?".
struct CodePages {
    UINT from;
    UINT to;
    bool closest;
};

// The environment's locale names its character set, as Wine, MSYS and
// Cygwin's shells pass it (LC_ALL, LC_CTYPE, LANG, the first that is set):
// UTF-8 where it says so; else the C locale's ASCII, which Windows' own
// settings leave.
bool environment_says_utf8() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = system_calls().get_environment(variable);
        if (value == nullptr || *value == '\0') continue;
        for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8"})
            if (std::strstr(value, name) != nullptr) return true;
        return false;
    }
    return false;
}

CodePages pages_of(Conversion conversion) {
    switch (conversion) {
        case Conversion::utf8_to_cp437:
            return {CP_UTF8, cp437, false};
        case Conversion::utf8_to_cp437_closest:
            return {CP_UTF8, cp437, true};
        case Conversion::cp437_to_utf8:
            return {cp437, CP_UTF8, false};
        case Conversion::cp437_to_terminal:
            return {cp437, environment_says_utf8() ? CP_UTF8 : ascii, true};
    }
    return {cp437, cp437, false};
}

// The bytes of the next character: one in a code page of single bytes, the
// sequence its lead byte announces in UTF-8; 0 for a byte that starts none.
std::size_t character_length(UINT code_page, unsigned char lead) {
    if (code_page != CP_UTF8 || lead < 0x80) return 1;
    if (lead < 0xC2 || lead > 0xF4) return 0;
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// One character's bytes converted and appended; false when it has no form
// (a closest form allowed where the conversion allows it).
bool convert_character(const CodePages& pages, std::string_view character, std::string& output) {
    wchar_t wide[2];
    const int units = MultiByteToWideChar(pages.from, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 2);
    if (units <= 0) return false;
    char converted[8];
    int made = 0;
    if (pages.to == CP_UTF8) {
        made = WideCharToMultiByte(CP_UTF8, 0, wide, units, converted, sizeof converted, nullptr, nullptr);
    } else {
        BOOL defaulted = FALSE;
        const DWORD flags = pages.closest ? 0 : WC_NO_BEST_FIT_CHARS;
        made = WideCharToMultiByte(pages.to, flags, wide, units, converted, sizeof converted, "?", &defaulted);
        if (defaulted && !pages.closest) made = 0;
    }
    if (made <= 0) return false;
    output.append(converted, static_cast<std::size_t>(made));
    return true;
}

}  // namespace

TextConversion::TextConversion(Conversion conversion) : handle_(new CodePages(pages_of(conversion))) {}

TextConversion::~TextConversion() { delete static_cast<CodePages*>(handle_); }

bool TextConversion::convert(std::string_view input, std::string& output, Unconvertible at_unconvertible) const {
    if (handle_ == nullptr) return false;
    const CodePages& pages = *static_cast<const CodePages*>(handle_);
    while (!input.empty()) {
        const std::size_t length = character_length(pages.from, static_cast<unsigned char>(input[0]));
        if (length > 0 && length <= input.size() && convert_character(pages, input.substr(0, length), output)) {
            input.remove_prefix(length);
            continue;
        }
        if (at_unconvertible == Unconvertible::stop) return false;
        output += '?';
        input.remove_prefix(1);
    }
    return true;
}

// The conversion to the terminal asks the environment as it is made, so
// there is no locale to take beforehand.
void set_locale_from_environment() {}

std::string environment_charset() { return environment_says_utf8() ? "UTF-8" : "ANSI_X3.4-1968"; }

}  // namespace corvale::platform
