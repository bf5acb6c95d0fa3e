// SPDX-License-Identifier: MIT
#include "platform/text_conversion.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <clocale>

namespace corvale::platform {
namespace {

// Converts text between UTF-8, code page 437 and the terminal's character set through iconv. A
// TextConversion holds one descriptor from construction to destruction; a failed open leaves its
// handle null, and convert then returns false. The locale functions at the end read the
// environment, one changing the program's locale and one leaving it alone.
const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

// nl_langinfo answers for the program's current locale, so set_locale_from_environment has to run
// before a cp437_to_terminal conversion is constructed. A UTF-8 locale gives "UTF-8//TRANSLIT".
std::string terminal_target() { return std::string(nl_langinfo(CODESET)) + "//TRANSLIT"; }

iconv_t open_conversion(Conversion conversion) {
    switch (conversion) {
        case Conversion::utf8_to_cp437:
            return iconv_open("IBM437", "UTF-8");
        case Conversion::utf8_to_cp437_closest:
            return iconv_open("IBM437//TRANSLIT", "UTF-8");
        case Conversion::cp437_to_utf8:
            return iconv_open("UTF-8", "IBM437");
        case Conversion::cp437_to_terminal:
            return iconv_open(terminal_target().c_str(), "IBM437");
    }
    return no_conversion;
}

}  // namespace

TextConversion::TextConversion(Conversion conversion) {
    const iconv_t descriptor = open_conversion(conversion);
    if (descriptor != no_conversion) handle_ = static_cast<void*>(descriptor);
}

TextConversion::~TextConversion() {
    if (handle_ != nullptr) iconv_close(static_cast<iconv_t>(handle_));
}

bool TextConversion::convert(std::string_view input, std::string& output, Unconvertible at_unconvertible) const {
    if (handle_ == nullptr) return false;
    const auto conversion = static_cast<iconv_t>(handle_);
    // The descriptor keeps conversion state between calls, so it is reset here; two threads must
    // not share one object at once.
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    // iconv's input is not const, but it only reads it.
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[512];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(conversion, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // A full buffer also makes iconv return -1, but then out has moved and the loop goes on
        // with the input left.
        if (result != static_cast<std::size_t>(-1) || out != buffer) continue;
        // Nothing converted and nothing written: the next byte cannot be converted.
        if (at_unconvertible == Unconvertible::stop) return false;
        output += '?';
        ++in;
        --in_left;
        iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

void set_locale_from_environment() { std::setlocale(LC_CTYPE, ""); }

std::string environment_charset() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return {};
    const char* codeset = nl_langinfo_l(CODESET, locale);
    // The name belongs to the locale object, so it is copied before freelocale.
    std::string name = codeset != nullptr ? codeset : "";
    freelocale(locale);
    return name;
}

}  // namespace corvale::platform
