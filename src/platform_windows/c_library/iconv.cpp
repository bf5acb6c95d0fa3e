// SPDX-License-Identifier: MIT
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iconv.h"
#include "langinfo.h"
#include "platform/system_calls.h"

struct corvale_conversion {
    UINT from;
    UINT to;
    bool closest;  // //TRANSLIT: a character without an exact form gets its closest one, or "?"
};

struct corvale_locale {};

namespace {

constexpr UINT no_code_page = 0;
constexpr UINT ascii_code_page = 20127;

bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

UINT code_page_of(const std::string& name) {
    if (same_name(name, "UTF-8") || same_name(name, "UTF8")) return CP_UTF8;
    if (same_name(name, "IBM437") || same_name(name, "CP437") || same_name(name, "437")) return 437;
    if (same_name(name, "ANSI_X3.4-1968") || same_name(name, "ASCII") || same_name(name, "US-ASCII"))
        return ascii_code_page;
    return no_code_page;
}

// The bytes of the next character of the input: one in a code page of
// single bytes, the sequence its lead byte announces in UTF-8; 0 for a
// byte that starts no character.
std::size_t character_length(UINT code_page, const unsigned char* in) {
    if (code_page != CP_UTF8 || in[0] < 0x80) return 1;
    if (in[0] < 0xC2 || in[0] > 0xF4) return 0;
    return in[0] >= 0xF0 ? 4 : in[0] >= 0xE0 ? 3 : 2;
}

}  // namespace

iconv_t iconv_open(const char* to, const char* from) {
    std::string target = to != nullptr ? to : "";
    bool closest = false;
    if (const std::size_t suffix = target.find("//"); suffix != std::string::npos) {
        closest = same_name(target.substr(suffix), "//TRANSLIT");
        target.resize(suffix);
    }
    const UINT to_page = code_page_of(target);
    const UINT from_page = code_page_of(from != nullptr ? from : "");
    if (to_page == no_code_page || from_page == no_code_page) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return new corvale_conversion{from_page, to_page, closest};
}

int iconv_close(iconv_t conversion) {
    delete conversion;
    return 0;
}

// One character at a time, so that a character that cannot be converted
// stops the conversion right before it, as the C library's does.
std::size_t iconv(iconv_t conversion, char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
    if (in == nullptr || *in == nullptr) return 0;
    std::size_t inexact = 0;
    while (*in_left > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(*in);
        const std::size_t length = character_length(conversion->from, bytes);
        if (length == 0) return errno = EILSEQ, static_cast<std::size_t>(-1);
        if (length > *in_left) return errno = EINVAL, static_cast<std::size_t>(-1);
        wchar_t wide[2];
        const int units =
            MultiByteToWideChar(conversion->from, MB_ERR_INVALID_CHARS, *in, static_cast<int>(length), wide, 2);
        if (units <= 0) return errno = EILSEQ, static_cast<std::size_t>(-1);
        char converted[8];
        int made = 0;
        if (conversion->to == CP_UTF8) {
            made = WideCharToMultiByte(CP_UTF8, 0, wide, units, converted, sizeof converted, nullptr, nullptr);
        } else {
            BOOL defaulted = FALSE;
            const DWORD flags = conversion->closest ? 0 : WC_NO_BEST_FIT_CHARS;
            made =
                WideCharToMultiByte(conversion->to, flags, wide, units, converted, sizeof converted, "?", &defaulted);
            if (made > 0 && defaulted && !conversion->closest) made = 0;
            if (made > 0 && (defaulted || conversion->closest)) ++inexact;
        }
        if (made <= 0) return errno = EILSEQ, static_cast<std::size_t>(-1);
        if (static_cast<std::size_t>(made) > *out_left) return errno = E2BIG, static_cast<std::size_t>(-1);
        std::memcpy(*out, converted, static_cast<std::size_t>(made));
        *out += made;
        *out_left -= static_cast<std::size_t>(made);
        *in += length;
        *in_left -= length;
    }
    return inexact;
}

namespace {

const char* codeset_of_environment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const std::string name = value;
        const bool utf8 = name.find("UTF-8") != std::string::npos || name.find("utf8") != std::string::npos ||
                          name.find("UTF8") != std::string::npos || name.find("utf-8") != std::string::npos;
        return utf8 ? "UTF-8" : "ANSI_X3.4-1968";
    }
    return "ANSI_X3.4-1968";
}

corvale_locale environment_locale;

}  // namespace

locale_t newlocale(int, const char*, locale_t) { return &environment_locale; }
void freelocale(locale_t) {}
const char* nl_langinfo_l(int item, locale_t) { return nl_langinfo(item); }
const char* nl_langinfo(int item) { return item == CODESET ? codeset_of_environment() : ""; }
