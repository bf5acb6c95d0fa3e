// SPDX-License-Identifier: MIT
// The JSON text of the programs' accounts: strings escaped as JSON requires
// and always UTF-8, code page 437 converted by its table, and the writer's
// nesting.
#include <gtest/gtest.h>

#include <string>

#include "cli/cp437.h"
#include "cli/json_text.h"

namespace corvale {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsOnlyUtf8) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"John Smith", "\"John Smith\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x01\x1b\x1f\x7f", 5), "\"\\u0000\\u0001\\u001b\\u001f\\u007f\""},
        {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x99\x82", "\"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x99\x82\""},
        // Bytes outside well-formed UTF-8: a lone byte, a sequence cut short,
        // an overlong form, a surrogate.
        {"J\x81rgen", "\"J\xEF\xBF\xBDrgen\""},
        {"end \xE2\x82", "\"end \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

// Every byte of the code page's upper half as the C library's own IBM437
// conversion gives it; the lower half is ASCII.
TEST(Cp437ToUtf8, AgreesWithTheSystemsConversion) {
    Cp437Converter converter;
    if (!converter.available()) GTEST_SKIP() << "no IBM437 conversion here";
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;  // a control character either way
        const std::string stored(1, static_cast<char>(byte));
        EXPECT_EQ(cp437_to_utf8(stored), converter.to_utf8(stored)) << "byte " << byte;
    }
    EXPECT_EQ(cp437_to_utf8("J\x81rgen"), "J\xC3\xBCrgen");
}

TEST(JsonWriter, NestsObjectsAndArraysTwoSpacesALevelOrOnOneLine) {
    JsonWriter json;
    json.begin_object();
    json.string("name", "a\"b");
    json.number("number", -18);
    json.boolean("yes", true);
    json.null("none");
    json.begin_array("empty");
    json.end_array();
    json.begin_array("list");
    json.begin_object();
    json.number("n", 1);
    json.end_object();
    json.string(nullptr, "x");
    json.begin_object(nullptr, true);
    json.number("a", 1);
    json.begin_array("b");
    json.boolean(nullptr, false);
    json.null(nullptr);
    json.end_array();
    json.end_object();
    json.end_array();
    json.end_object();
    EXPECT_EQ(json.text(),
              "{\n"
              "  \"name\": \"a\\\"b\",\n"
              "  \"number\": -18,\n"
              "  \"yes\": true,\n"
              "  \"none\": null,\n"
              "  \"empty\": [],\n"
              "  \"list\": [\n"
              "    {\n"
              "      \"n\": 1\n"
              "    },\n"
              "    \"x\",\n"
              "    {\"a\": 1, \"b\": [false, null]}\n"
              "  ]\n"
              "}\n");
}

}  // namespace
}  // namespace corvale
