// SPDX-License-Identifier: MIT
// The user names close to a name that the user base does not hold. The board
// keeps only the CRC-32 of each name, so candidates are made by editing the
// name and their CRCs are tried against its indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvale {

class UserBase;

// Searches one loaded user base for many names. Every candidate costs a few
// table look-ups: its CRC is summed from the name's own, not from its bytes.
class CloseNames {
public:
    // Names up to this many bytes are also searched two edits away, and only
    // the first few such names of a run: the work per name stays bounded.
    static constexpr std::size_t longest_name_for_two_edits = 12;
    static constexpr int most_names_searched_two_edits_away = 5;

    explicit CloseNames(const UserBase& users);
    ~CloseNames();
    CloseNames(const CloseNames&) = delete;
    CloseNames& operator=(const CloseNames&) = delete;

    // User names (as the user base keys them) one edit away from name: a
    // letter, space, apostrophe, hyphen or full stop added, changed or
    // dropped, or two neighbours swapped; or its two words swapped. When none
    // is, and the name is short enough, two edits away. name is as a header
    // stores it.
    std::vector<std::string> closest(const std::string& name);

private:
    const UserBase& users_;
    std::vector<std::uint64_t> crc_filter_;  // a bit for each CRC's low bits that the indexes hold
    int two_edit_searches_ = 0;

    bool may_hold(std::uint32_t crc) const;
};

}  // namespace corvale
