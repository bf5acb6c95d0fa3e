// SPDX-License-Identifier: MIT
// The 256-byte records of SYSDAT1.DAT, SYSDAT2.DAT, NODE.DAT and DOORS.TMP.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>

#include "bbsdata/byte_fields.h"

namespace corvale {

inline constexpr std::size_t system_record_size = 256;

struct SysDat1Record : RecordBytes<system_record_size> {
    // The name runs to its NUL, at most to the end of the record.
    static constexpr TextField<41, system_record_size - 41> sender_name{};
    static constexpr NumberField<std::uint16_t, 99> message_total{};
    static constexpr NumberField<std::uint16_t, 157> alias_index_flag{};

    // The name's field reaches over both numbers. A name ends at its NUL
    // well before them, so reading it never takes their bytes for letters.
    static constexpr auto fields = extents_of(sender_name, message_total, alias_index_flag);
    static constexpr std::array<DeclaredOverlap, 2> overlaps{{{0, 1}, {0, 2}}};
    static_assert(overlaps_only_as_declared(fields, overlaps));
};

struct SysDat2Record : RecordBytes<system_record_size> {
    static constexpr TextField<0, 81> main_dir{};  // 80 characters and the NUL

    // True when main_dir ends with a NUL within its 81 bytes.
    bool main_dir_terminated() const { return get(main_dir).size() < main_dir.width; }
};

struct NodeRecord : RecordBytes<system_record_size> {};
struct DoorsRecord : RecordBytes<system_record_size> {};

}  // namespace corvale
