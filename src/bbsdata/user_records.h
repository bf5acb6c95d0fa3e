// SPDX-License-Identifier: MIT
// The records of USERS.DAT, USERS.SUP, USERS.IDX, ALIAS.IDX and FAREA.DAT.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>

#include "bbsdata/byte_fields.h"

namespace corvale {

struct UserRecord : RecordBytes<256> {
    static constexpr NumberField<std::uint32_t, 181> messages_posted{};
};

// A USERS.SUP record is conference_count conference entries followed by
// file_area_count file-area entries; in memory the two parts are two tables.
struct UserSupplement {
    struct ConferenceEntry : EntryLayout<10> {
        static constexpr NumberField<std::int16_t, 8> messages_for_user{};
    };
    struct FileAreaEntry : EntryLayout<2> {};

    // conference_table holds the entries of conferences 1, 2, ...
    static std::int16_t messages_for_user(const std::uint8_t* conference_table, std::int16_t conference) {
        return ConferenceEntry::get(entry(conference_table, conference), ConferenceEntry::messages_for_user);
    }
    static void set_messages_for_user(std::uint8_t* conference_table, std::int16_t conference, std::int16_t value) {
        ConferenceEntry::set(entry(conference_table, conference), ConferenceEntry::messages_for_user, value);
    }

private:
    template <typename Byte>
    static Byte* entry(Byte* conference_table, std::int16_t conference) {
        return conference_table + static_cast<std::size_t>(conference - 1) * ConferenceEntry::size;
    }
};

// One entry of USERS.IDX or ALIAS.IDX; the loaded indexes are tables of them.
struct UserIndexEntry : RecordBytes<6> {
    static constexpr NumberField<std::uint32_t, 0> name_crc{};
    static constexpr NumberField<std::int16_t, 4> user_number{};
    static_assert(overlaps_only_as_declared(extents_of(name_crc, user_number)));
};

// The user base's limits: what the board's 16-bit sizes can hold.
inline constexpr long most_users = 10922;              // user_count x 6 within 16 bits
inline constexpr long most_conferences = 6553;         // conference_count x 10 within 16 bits
inline constexpr long longest_supplement = INT16_MAX;  // a signed 16-bit record size

struct FileAreaRecord : RecordBytes<1280> {};

}  // namespace corvale
