// SPDX-License-Identifier: MIT
// The board kestr-read's tests read, in process and through the real binary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/board_builder.h"

namespace corvale::testing {

inline FixtureMessage message(std::int32_t number, const std::string& to, std::vector<std::string> lines) {
    FixtureMessage m;
    m.message_number = number;
    m.to_name = to;
    m.lines = std::move(lines);
    return m;
}

// Conference 1 holds messages 3, 5 and 9; conference 2 has no message files.
inline BoardSpec three_message_board() {
    BoardSpec spec;
    FixtureConference first{9, 11};
    first.messages = {message(3, "All", {"An earlier message."}), message(5, "John Smith", {"Hi John", "Bye"}),
                      message(9, "Jane Doe", {"Third"})};
    spec.conferences = {first, FixtureConference{4, 12}};
    spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}};
    return spec;
}

}  // namespace corvale::testing
