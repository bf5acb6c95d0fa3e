// SPDX-License-Identifier: MIT
// Little-endian numbers and NUL-terminated texts at fixed offsets of a record
// held as bytes. Board records are never cast to structures: the host's
// layout and byte order play no part in what is read or written.
//
// A layout is a table of fields, each a constant naming its type and offset:
//
//     struct MsgIndexEntry : RecordBytes<16> {
//         static constexpr NumberField<std::uint32_t, 0> from_crc{};
//     };
//     entry.get(MsgIndexEntry::from_crc);
//
// and a field that does not fit its record does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace corvale {

// The little-endian number of sizeof(T) bytes at at.
template <typename T>
T load_le(const std::uint8_t* at) {
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<Unsigned>((value << 8) | at[i]);
    return static_cast<T>(value);
}

template <typename T>
void store_le(std::uint8_t* at, T value) {
    static_assert(std::is_integral_v<T>);
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<std::uint8_t>(bits & 0xFFu);
        bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
    }
}

inline std::uint16_t load_u16(const std::uint8_t* at) { return load_le<std::uint16_t>(at); }
inline void store_u16(std::uint8_t* at, std::uint16_t value) { store_le(at, value); }

// The text of a field of width bytes: up to its first NUL, or the whole field
// when it holds none.
inline std::string_view load_text(const std::uint8_t* at, std::size_t width) {
    const void* nul = std::memchr(at, 0, width);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - at) : width;
    return {reinterpret_cast<const char*>(at), length};
}

// Stores text and its NUL in a field of width bytes, cut to width - 1
// characters. Bytes behind the NUL are left as they are.
inline void store_text(std::uint8_t* at, std::size_t width, std::string_view text) {
    const std::size_t length = text.size() < width ? text.size() : width - 1;
    std::memcpy(at, text.data(), length);
    at[length] = 0;
}

// A little-endian number of type T at byte Offset of a record.
template <typename T, std::size_t Offset>
struct NumberField {
    using value_type = T;
    static constexpr std::size_t offset = Offset;
    static constexpr std::size_t width = sizeof(T);
};

// A NUL-terminated text in Width bytes at byte Offset of a record.
template <std::size_t Offset, std::size_t Width>
struct TextField {
    static constexpr std::size_t offset = Offset;
    static constexpr std::size_t width = Width;
};

template <typename Field, std::size_t Size>
inline constexpr bool field_fits = Field::offset + Field::width <= Size;

// The bytes a field takes, for checks of a whole layout.
struct FieldExtent {
    std::size_t offset;
    std::size_t width;
};

template <typename... Fields>
constexpr std::array<FieldExtent, sizeof...(Fields)> extents_of(Fields...) {
    return {FieldExtent{Fields::offset, Fields::width}...};
}

// Two fields of a layout that share bytes on purpose, by their places in the
// layout's list of fields.
struct DeclaredOverlap {
    std::size_t first;
    std::size_t second;
};

// True when no two fields share a byte, but for the pairs declared.
template <std::size_t N, std::size_t M = 0>
constexpr bool overlaps_only_as_declared(const std::array<FieldExtent, N>& fields,
                                         const std::array<DeclaredOverlap, M>& declared = {}) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            const bool overlap = fields[i].offset < fields[j].offset + fields[j].width &&
                                 fields[j].offset < fields[i].offset + fields[i].width;
            bool allowed = false;
            for (const DeclaredOverlap& pair : declared)
                allowed = allowed || (pair.first == i && pair.second == j) || (pair.first == j && pair.second == i);
            if (overlap != allowed) return false;
        }
    }
    return true;
}

// Fields of entries that lie one after another in a table held as bytes
// (USERS.IDX in memory, the parts of a USERS.SUP record): entries are
// addressed by pointer, each Size bytes.
template <std::size_t Size>
struct EntryLayout {
    static constexpr std::size_t size = Size;

    template <typename T, std::size_t Offset>
    static T get(const std::uint8_t* entry, NumberField<T, Offset>) {
        static_assert(field_fits<NumberField<T, Offset>, Size>, "field runs past its entry");
        return load_le<T>(entry + Offset);
    }
    template <typename T, std::size_t Offset>
    static void set(std::uint8_t* entry, NumberField<T, Offset>, std::type_identity_t<T> value) {
        static_assert(field_fits<NumberField<T, Offset>, Size>, "field runs past its entry");
        store_le(entry + Offset, value);
    }
};

// The bytes of one fixed-size record, as read from or written to its file.
template <std::size_t Size>
struct RecordBytes {
    static constexpr std::size_t size = Size;
    std::array<std::uint8_t, Size> bytes{};

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    void clear() { bytes.fill(0); }

    template <typename T, std::size_t Offset>
    T get(NumberField<T, Offset>) const {
        static_assert(field_fits<NumberField<T, Offset>, Size>, "field runs past its record");
        return load_le<T>(bytes.data() + Offset);
    }
    template <typename T, std::size_t Offset>
    void set(NumberField<T, Offset>, std::type_identity_t<T> value) {
        static_assert(field_fits<NumberField<T, Offset>, Size>, "field runs past its record");
        store_le(bytes.data() + Offset, value);
    }
    template <std::size_t Offset, std::size_t Width>
    std::string_view get(TextField<Offset, Width>) const {
        static_assert(field_fits<TextField<Offset, Width>, Size>, "field runs past its record");
        return load_text(bytes.data() + Offset, Width);
    }
    template <std::size_t Offset, std::size_t Width>
    void set(TextField<Offset, Width>, std::string_view text) {
        static_assert(field_fits<TextField<Offset, Width>, Size>, "field runs past its record");
        store_text(bytes.data() + Offset, Width, text);
    }
};

}  // namespace corvale
