// The 256-byte records of SYSDAT1.DAT, SYSDAT2.DAT, NODE.DAT and DOORS.TMP.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbsdata/byte_fields.h"

namespace corvale {

inline constexpr std::size_t system_record_size = 256;

struct SysDat1Record : RecordBytes<system_record_size> {
    static constexpr std::size_t sender_name_offset = 41;
    static constexpr std::size_t message_total_offset = 99;
    static constexpr std::size_t alias_index_flag_offset = 157;

    // The name runs to its NUL, at most to the end of the record.
    std::string_view sender_name() const {
        return load_text(at(sender_name_offset), size - sender_name_offset);
    }
    std::uint16_t message_total() const { return load_u16(at(message_total_offset)); }
    void set_message_total(std::uint16_t value) { store_u16(at(message_total_offset), value); }
    std::uint16_t alias_index_flag() const { return load_u16(at(alias_index_flag_offset)); }
};

struct SysDat2Record : RecordBytes<system_record_size> {
    static constexpr std::size_t main_dir_offset = 0;
    static constexpr std::size_t main_dir_width = 81;  // 80 characters and the NUL

    // True when main_dir ends with a NUL within its 81 bytes.
    bool main_dir_terminated() const {
        return load_text(at(main_dir_offset), main_dir_width).size() < main_dir_width;
    }
    std::string_view main_dir() const { return load_text(at(main_dir_offset), main_dir_width); }
};

struct NodeRecord : RecordBytes<system_record_size> {};
struct DoorsRecord : RecordBytes<system_record_size> {};

}  // namespace corvale
