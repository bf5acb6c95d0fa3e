// SPDX-License-Identifier: MIT
// What a call that ends the run ended it with, for in-process tests: the
// failure itself, or its message as the board's program prints it.
#pragma once

#include <optional>
#include <string>

#include "bbsdata/failure.h"

namespace corvale::testing {

// The failure the call threw, or none when it returned.
template <typename Call>
std::optional<Failure> failure_of(Call call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The failure's message, or "" when the call returned.
template <typename Call>
std::string failure_message_of(Call call) {
    const std::optional<Failure> failure = failure_of(call);
    if (!failure) return "";
    char message[Failure::text_size];
    return format_failure(*failure, message, sizeof message);
}

}  // namespace corvale::testing
