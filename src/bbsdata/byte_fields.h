// Little-endian numbers and NUL-terminated texts at fixed offsets of a record
// held as bytes. Board records are never cast to structures: the host's
// layout and byte order play no part in what is read or written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvale {

inline std::uint16_t load_u16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::int16_t load_i16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(load_u16(at));
}

inline std::uint32_t load_u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

inline std::int32_t load_i32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(load_u32(at));
}

inline void store_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void store_i16(std::uint8_t* at, std::int16_t value) {
    store_u16(at, static_cast<std::uint16_t>(value));
}

inline void store_u32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

inline void store_i32(std::uint8_t* at, std::int32_t value) {
    store_u32(at, static_cast<std::uint32_t>(value));
}

// The text of a field of width bytes: up to its first NUL, or the whole field
// when it holds none.
inline std::string_view load_text(const std::uint8_t* at, std::size_t width) {
    const void* nul = std::memchr(at, 0, width);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - at)
                             : width;
    return {reinterpret_cast<const char*>(at), length};
}

// Stores text and its NUL in a field of width bytes, cut to width - 1
// characters. Bytes behind the NUL are left as they are.
inline void store_text(std::uint8_t* at, std::size_t width, std::string_view text) {
    std::size_t length = text.size() < width ? text.size() : width - 1;
    std::memcpy(at, text.data(), length);
    at[length] = 0;
}

// The bytes of one fixed-size record, as read from or written to its file.
template <std::size_t Size>
struct RecordBytes {
    static constexpr std::size_t size = Size;
    std::array<std::uint8_t, Size> bytes{};

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t* at(std::size_t offset) { return bytes.data() + offset; }
    const std::uint8_t* at(std::size_t offset) const { return bytes.data() + offset; }
    void clear() { bytes.fill(0); }
};

}  // namespace corvale
