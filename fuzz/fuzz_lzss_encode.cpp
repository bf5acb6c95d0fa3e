// SPDX-License-Identifier: MIT
// Any bytes as message text: the packed form must be the design's bytes (the
// plain transcription's), fit the worst case, and decode to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coding/lzss.h"
#include "coding/lzss_reference.h"

namespace {

// An input is packed by two encoders, whose results must agree byte for byte, and is then unpacked
// again. A condition that does not hold ends the process through abort, which the fuzzer records
// as a crash with its input.
void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvale;
    // The length is 16 bits wide, so a longer input would be cut by the cast below. Returning -1
    // keeps it out of libFuzzer's corpus.
    if (size > 0xFFFF) return -1;
    const auto length = static_cast<std::uint16_t>(size);
    const std::uint32_t room = lzss_worst_case_size(length);
    const auto packed = std::make_unique<std::uint8_t[]>(room);
    const auto work = std::make_unique<std::uint8_t[]>(lzss_encoder_work_area_size);

    const std::uint32_t count = lzss_encode(data, length, packed.get(), work.get());
    require(count <= room);

    const auto expected = std::make_unique<std::uint8_t[]>(room);
    require(reference::lzss_encode(data, length, expected.get(), work.get()) == count);
    require(std::memcmp(packed.get(), expected.get(), count) == 0);

    // The decoder also takes a 16-bit length, so this must hold before count is cast.
    require(count <= 0xFFFF);
    const auto plain = std::make_unique<std::uint8_t[]>(lzss_decoder_output_room);
    const auto decoder_work = std::make_unique<std::uint8_t[]>(lzss_decoder_work_area_size);
    const std::uint32_t result =
        lzss_decode(packed.get(), static_cast<std::uint16_t>(count), plain.get(), decoder_work.get());
    if (size <= lzss_decoder_output_limit) {
        require(result == size);
        require(size == 0 || std::memcmp(plain.get(), data, size) == 0);
    } else {
        // Too long a text yields the overflow result and a single space followed by two zero
        // bytes.
        require(result == lzss_decoder_overflow_result);
        require(plain[0] == 0x20 && plain[1] == 0 && plain[2] == 0);
    }
    return 0;
}
