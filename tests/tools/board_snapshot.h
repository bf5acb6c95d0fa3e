// SPDX-License-Identifier: MIT
// Every file and directory under a board directory with its bytes, to show
// that a read-only tool changed and created nothing.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board_builder.h"

namespace corvale::testing {

inline std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& dir) {
    std::map<std::string, std::vector<std::uint8_t>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        entries[entry.path().string()] =
            entry.is_regular_file() ? read_file(entry.path().string()) : std::vector<std::uint8_t>{};
    return entries;
}

}  // namespace corvale::testing
