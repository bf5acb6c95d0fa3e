// SPDX-License-Identifier: MIT
// A step-by-step transcription of the packing design, kept slow and plain on
// purpose: the fast encoder must write exactly the bytes this one writes.
#pragma once

#include <cstdint>

namespace corvale::reference {

// How the tree treats record 0, the "none" link. The design writes its parent
// field like any other; skipping those writes still packs validly but gives
// other bytes, which lets the tests show that their inputs tell the two apart.
enum class RecordZero { as_design, left_alone };

std::uint32_t lzss_encode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area, RecordZero record_zero = RecordZero::as_design);

}  // namespace corvale::reference
