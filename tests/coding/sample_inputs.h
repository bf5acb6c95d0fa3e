// SPDX-License-Identifier: MIT
// Inputs for the coder tests: message-like text, random bytes over small and
// full alphabets, runs, and a text in which no byte pair repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvale::samples {

using Bytes = std::vector<std::uint8_t>;

inline Bytes from_text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Lines of words, each line ended by a NUL as the message text buffer holds
// them, with the repetition of real prose (a small vocabulary).
inline Bytes message_text(std::size_t length, std::uint32_t seed) {
    static const char* const words[] = {
        "the",  "board",    "message", "of",     "and",        "to",      "sysop",  "node", "a",    "in",     "files",
        "user", "is",       "posted",  "for",    "conference", "meeting", "Friday", "at",   "7:30", "please", "reply",
        "new",  "software", "upgrade", "thanks", "everyone",   "who",     "called", "this", "week", "--"};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> line_words(1, 12);
    Bytes text;
    while (text.size() < length) {
        for (int n = line_words(random); n > 0 && text.size() < length; --n) {
            for (const char* c = words[pick(random)]; *c != '\0'; ++c) text.push_back(*c);
            text.push_back(' ');
        }
        text.push_back('\0');
    }
    text.resize(length);
    return text;
}

inline Bytes random_bytes(std::size_t length, std::uint32_t seed, int alphabet = 256) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(pick(random));
    return bytes;
}

// Runs of one byte of random lengths: long matches, 17-byte equal strings.
inline Bytes runs(std::size_t length, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> run_length(1, 60);
    std::uniform_int_distribution<int> byte(0, 3);
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.insert(bytes.end(), static_cast<std::size_t>(run_length(random)),
                     static_cast<std::uint8_t>('a' + byte(random)));
    }
    bytes.resize(length);
    return bytes;
}

// Bytes in which no two-byte string occurs twice (a de Bruijn sequence of
// pairs: x, then x y for every y above x, for x from 0 up).
inline Bytes no_repeated_pair(std::size_t length) {
    Bytes bytes;
    for (int x = 0; x < 256 && bytes.size() < length; ++x) {
        bytes.push_back(static_cast<std::uint8_t>(x));
        for (int y = x + 1; y < 256; ++y) {
            bytes.push_back(static_cast<std::uint8_t>(x));
            bytes.push_back(static_cast<std::uint8_t>(y));
        }
    }
    bytes.resize(length);
    return bytes;
}

// A mixed corpus of the kinds above at the given lengths.
inline std::vector<Bytes> corpus(const std::vector<std::size_t>& lengths, std::uint32_t seed) {
    std::vector<Bytes> inputs;
    for (std::size_t length : lengths) {
        inputs.push_back(message_text(length, seed));
        inputs.push_back(random_bytes(length, seed, 4));
        inputs.push_back(random_bytes(length, seed + 1, 256));
        inputs.push_back(runs(length, seed));
        ++seed;
    }
    return inputs;
}

}  // namespace corvale::samples
