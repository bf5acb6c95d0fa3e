// SPDX-License-Identifier: MIT
// Any bytes as packed text: the decoder must stay inside its areas, which are
// heap blocks of exactly the documented sizes, and deliver at most the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coding/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvale;
    if (size > 0xFFFF) return -1;
    const auto input = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(input.get(), data, size);
    const auto output = std::make_unique<std::uint8_t[]>(lzss_decoder_output_room);
    const auto work = std::make_unique<std::uint8_t[]>(lzss_decoder_work_area_size);

    const std::uint32_t result = lzss_decode(input.get(), static_cast<std::uint16_t>(size), output.get(), work.get());
    if (result > lzss_decoder_output_limit) std::abort();
    return 0;
}
