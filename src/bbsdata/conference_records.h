// SPDX-License-Identifier: MIT
// The records of MCONF.DAT, M####.PTR, M####.IDX and the blocks of M####.TXT.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>

#include "bbsdata/byte_fields.h"

namespace corvale {

struct ConferenceRecord : RecordBytes<256> {
    static constexpr NumberField<std::uint16_t, 2> conference_tag{};
    static constexpr NumberField<std::int32_t, 102> last_message_number{};
    static_assert(overlaps_only_as_declared(extents_of(conference_tag, last_message_number)));
};

struct MsgHeader : RecordBytes<239> {
    static constexpr TextField<0, 15> date_time{};   // "MM/DD/YY HH:MM"
    static constexpr TextField<15, 31> from_name{};  // at most 30 characters
    static constexpr TextField<46, 31> to_name{};
    static constexpr TextField<77, 41> subject{};  // at most 40 characters
    static constexpr NumberField<std::uint16_t, 118> conference_tag{};
    static constexpr NumberField<std::uint16_t, 122> message_flag{};
    static constexpr NumberField<std::int32_t, 146> text_offset{};
    static constexpr NumberField<std::int32_t, 150> message_number{};
    static_assert(overlaps_only_as_declared(extents_of(date_time, from_name, to_name, subject, conference_tag,
                                                       message_flag, text_offset, message_number)));
};

struct MsgIndexEntry : RecordBytes<16> {
    static constexpr NumberField<std::uint32_t, 0> from_crc{};
    static constexpr NumberField<std::uint32_t, 4> to_crc{};
    static constexpr NumberField<std::int32_t, 8> message_number{};
    static_assert(overlaps_only_as_declared(extents_of(from_crc, to_crc, message_number)));
};

// The fixed start of a block of M####.TXT; stored_length data bytes follow.
struct MsgTextBlock : EntryLayout<4> {
    static constexpr NumberField<std::uint16_t, 0> stored_length{};
    static constexpr NumberField<std::uint16_t, 2> coded{};
    static_assert(overlaps_only_as_declared(extents_of(stored_length, coded)));
    static constexpr std::size_t prefix_size = size;
    static constexpr std::uint16_t plain = 0;
    static constexpr std::uint16_t packed = 1;
};

}  // namespace corvale
