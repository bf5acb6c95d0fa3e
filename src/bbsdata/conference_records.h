// The records of MCONF.DAT, M####.PTR, M####.IDX and the blocks of M####.TXT.
// Only the named fields are interpreted; every other byte is carried through.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbsdata/byte_fields.h"

namespace corvale {

struct ConferenceRecord : RecordBytes<256> {
    static constexpr std::size_t conference_tag_offset = 2;
    static constexpr std::size_t last_message_number_offset = 102;

    std::uint16_t conference_tag() const { return load_u16(at(conference_tag_offset)); }
    std::int32_t last_message_number() const { return load_i32(at(last_message_number_offset)); }
    void set_last_message_number(std::int32_t value) {
        store_i32(at(last_message_number_offset), value);
    }
};

struct MsgHeader : RecordBytes<239> {
    static constexpr std::size_t date_time_offset = 0;
    static constexpr std::size_t date_time_width = 15;
    static constexpr std::size_t from_name_offset = 15;
    static constexpr std::size_t from_name_width = 31;
    static constexpr std::size_t to_name_offset = 46;
    static constexpr std::size_t to_name_width = 31;
    static constexpr std::size_t subject_offset = 77;
    static constexpr std::size_t subject_width = 41;
    static constexpr std::size_t conference_tag_offset = 118;
    static constexpr std::size_t message_flag_offset = 122;
    static constexpr std::size_t text_offset_offset = 146;
    static constexpr std::size_t message_number_offset = 150;

    std::string_view date_time() const { return load_text(at(date_time_offset), date_time_width); }
    void set_date_time(std::string_view text) { store_text(at(date_time_offset), date_time_width, text); }
    std::string_view from_name() const { return load_text(at(from_name_offset), from_name_width); }
    void set_from_name(std::string_view text) { store_text(at(from_name_offset), from_name_width, text); }
    std::string_view to_name() const { return load_text(at(to_name_offset), to_name_width); }
    void set_to_name(std::string_view text) { store_text(at(to_name_offset), to_name_width, text); }
    std::string_view subject() const { return load_text(at(subject_offset), subject_width); }
    void set_subject(std::string_view text) { store_text(at(subject_offset), subject_width, text); }
    std::uint16_t conference_tag() const { return load_u16(at(conference_tag_offset)); }
    void set_conference_tag(std::uint16_t value) { store_u16(at(conference_tag_offset), value); }
    std::uint16_t message_flag() const { return load_u16(at(message_flag_offset)); }
    void set_message_flag(std::uint16_t value) { store_u16(at(message_flag_offset), value); }
    std::int32_t text_offset() const { return load_i32(at(text_offset_offset)); }
    void set_text_offset(std::int32_t value) { store_i32(at(text_offset_offset), value); }
    std::int32_t message_number() const { return load_i32(at(message_number_offset)); }
    void set_message_number(std::int32_t value) { store_i32(at(message_number_offset), value); }
};

struct MsgIndexEntry : RecordBytes<16> {
    static constexpr std::size_t from_crc_offset = 0;
    static constexpr std::size_t to_crc_offset = 4;
    static constexpr std::size_t message_number_offset = 8;

    std::uint32_t from_crc() const { return load_u32(at(from_crc_offset)); }
    void set_from_crc(std::uint32_t value) { store_u32(at(from_crc_offset), value); }
    std::uint32_t to_crc() const { return load_u32(at(to_crc_offset)); }
    void set_to_crc(std::uint32_t value) { store_u32(at(to_crc_offset), value); }
    std::int32_t message_number() const { return load_i32(at(message_number_offset)); }
    void set_message_number(std::int32_t value) { store_i32(at(message_number_offset), value); }
};

// The fixed start of a block of M####.TXT; stored_length data bytes follow.
struct MsgTextBlock {
    static constexpr std::size_t stored_length_size = 2;
    static constexpr std::size_t coded_size = 2;
    static constexpr std::size_t prefix_size = stored_length_size + coded_size;
    static constexpr std::uint16_t plain = 0;
    static constexpr std::uint16_t packed = 1;
};

}  // namespace corvale
