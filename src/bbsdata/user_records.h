// The records of USERS.DAT, USERS.SUP, USERS.IDX, ALIAS.IDX and FAREA.DAT.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>

#include "bbsdata/byte_fields.h"

namespace corvale {

struct UserRecord : RecordBytes<256> {
    static constexpr std::size_t messages_posted_offset = 181;

    std::uint32_t messages_posted() const { return load_u32(at(messages_posted_offset)); }
    void set_messages_posted(std::uint32_t value) { store_u32(at(messages_posted_offset), value); }
};

// A UserSupplement is conference_count conference entries followed by
// file_area_count file-area entries; in memory the two parts are two tables.
struct UserSupplement {
    static constexpr std::size_t conference_entry_size = 10;
    static constexpr std::size_t file_area_entry_size = 2;
    static constexpr std::size_t messages_for_user_offset = 8;  // within a conference entry

    // conference_table holds the entries of conferences 1, 2, ...
    static std::int16_t messages_for_user(const std::uint8_t* conference_table, std::int16_t conference) {
        return load_i16(entry(conference_table, conference) + messages_for_user_offset);
    }
    static void set_messages_for_user(std::uint8_t* conference_table, std::int16_t conference,
                                      std::int16_t value) {
        store_i16(entry(conference_table, conference) + messages_for_user_offset, value);
    }

private:
    template <typename Byte>
    static Byte* entry(Byte* conference_table, std::int16_t conference) {
        return conference_table + static_cast<std::size_t>(conference - 1) * conference_entry_size;
    }
};

// One entry of USERS.IDX or ALIAS.IDX, read in place from the loaded table.
struct UserIndexEntry {
    static constexpr std::size_t size = 6;
    static constexpr std::size_t name_crc_offset = 0;
    static constexpr std::size_t user_number_offset = 4;

    static std::uint32_t name_crc(const std::uint8_t* entry) { return load_u32(entry + name_crc_offset); }
    static std::int16_t user_number(const std::uint8_t* entry) {
        return load_i16(entry + user_number_offset);
    }
};

struct FileAreaRecord : RecordBytes<1280> {};

}  // namespace corvale
