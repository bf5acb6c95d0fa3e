// SPDX-License-Identifier: MIT
// Throughput of the message coder on a full-size message, with zlib's
// fastest level on the same text as a yardstick.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "coding/crc32.h"
#include "coding/lzss.h"
#include "coding/lzss_reference.h"

namespace corvale {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Both generated inputs have exactly this length. The decode benchmark encodes only the first
// lzss_decoder_output_limit bytes of them, so that limit must not exceed this value or the encoder
// would read past the end.
constexpr std::size_t message_length = 39'999;

// Sentences of common English words, skewed towards the frequent ones, in
// lines of NUL-terminated text as a posted message holds them.
Bytes english_like_text() {
    static const char* const words[] = {
        "the",    "of",       "and",      "to",       "a",          "in",       "is",        "that",      "for",
        "it",     "as",       "was",      "with",     "be",         "by",       "on",        "not",       "he",
        "this",   "are",      "or",       "his",      "from",       "at",       "which",     "but",       "have",
        "an",     "had",      "they",     "you",      "were",       "their",    "one",       "all",       "we",
        "can",    "her",      "has",      "there",    "been",       "if",       "more",      "when",      "will",
        "would",  "who",      "so",       "no",       "board",      "message",  "system",    "operator",  "caller",
        "files",  "download", "upload",   "modem",    "conference", "meeting",  "weekend",   "software",  "version",
        "thanks", "please",   "reply",    "question", "answer",     "problem",  "computer",  "program",   "network",
        "night",  "morning",  "everyone", "somebody", "remember",   "tomorrow", "yesterday", "important", "news",
        "update", "welcome",  "members",  "because",  "through",    "another",  "between",   "little"};
    // The fixed seed gives the same text in each run, so packed sizes stay comparable between
    // runs. The distributions below may draw differently under another standard library, which
    // changes the text and its packed size.
    std::mt19937 random(1994);
    std::vector<double> weights;
    // A word's weight is 1 / its place in the table: "the" gets 1, "of" 0.5, "and" 0.33, "it"
    // (tenth) 0.1. Reordering the table therefore changes the text and the packed sizes.
    for (std::size_t rank = 1; rank <= std::size(words); ++rank) weights.push_back(1.0 / rank);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> sentence_words(4, 16);
    std::string text;
    std::size_t line_start = 0;
    while (text.size() < message_length) {
        std::string sentence = words[pick(random)];
        // This arithmetic needs each word to start with a lower-case ASCII letter.
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        // The first word is already in place, so a draw of 4 adds three more.
        for (int n = sentence_words(random); n > 1; --n) sentence += std::string(" ") + words[pick(random)];
        text += sentence + ". ";
        // Lines break only at the end of a sentence, once more than 70 bytes have gathered. The
        // NUL replaces the space after the full stop, so it adds no byte, and the next line starts
        // right behind it.
        if (text.size() - line_start > 70) {
            text.back() = '\0';
            line_start = text.size();
        }
    }
    // The loop stops at or beyond the target, so the surplus is cut off here; the last line may
    // end mid-word and without its NUL.
    text.resize(message_length);
    return Bytes(text.begin(), text.end());
}

Bytes incompressible_bytes() {
    std::mt19937 random(77);
    Bytes bytes(message_length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Both inputs are built on the first call and then shared, so the coders are measured on identical
// bytes. Any kind other than 0 selects the noise.
const Bytes& input_of(int kind) {
    static const Bytes text = english_like_text();
    static const Bytes noise = incompressible_bytes();
    return kind == 0 ? text : noise;
}

// Throughput counts plain bytes, not packed ones, which keeps the encoders comparable. The label
// reads range(0), so a benchmark calling this must be registered with an Arg.
void set_label(benchmark::State& state, std::uint32_t packed_size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message_length));
    state.SetLabel((state.range(0) == 0 ? "text, packed " : "incompressible, packed ") + std::to_string(packed_size));
}

void lzss_encode_bench(benchmark::State& state) {
    const Bytes& input = input_of(static_cast<int>(state.range(0)));
    // Room for the worst case is needed because the incompressible input may not shrink.
    Bytes output(lzss_worst_case_size(message_length));
    Bytes work(lzss_encoder_work_area_size);
    std::uint32_t packed = 0;
    for (auto _ : state) {
        packed = lzss_encode(input.data(), message_length, output.data(), work.data());
        benchmark::DoNotOptimize(output.data());
    }
    set_label(state, packed);
}
BENCHMARK(lzss_encode_bench)->Name("lzss_encode")->Arg(0)->Arg(1);

// Same buffers, input and accounting as lzss_encode_bench, so the two text figures compare
// directly.
void lzss_encode_reference_bench(benchmark::State& state) {
    const Bytes& input = input_of(static_cast<int>(state.range(0)));
    Bytes output(lzss_worst_case_size(message_length));
    Bytes work(lzss_encoder_work_area_size);
    std::uint32_t packed = 0;
    for (auto _ : state) {
        packed = reference::lzss_encode(input.data(), message_length, output.data(), work.data());
        benchmark::DoNotOptimize(output.data());
    }
    set_label(state, packed);
}
BENCHMARK(lzss_encode_reference_bench)->Name("lzss_encode_plain_transcription")->Arg(0);

// Decodes the first 36,863 bytes' packed form, the most the decoder delivers;
// throughput is counted on the bytes it produces.
void lzss_decode_bench(benchmark::State& state) {
    const Bytes& input = input_of(static_cast<int>(state.range(0)));
    constexpr std::uint16_t plain_length = lzss_decoder_output_limit;
    Bytes packed(lzss_worst_case_size(plain_length));
    Bytes work(lzss_encoder_work_area_size);
    // The encoder writes into the worst-case buffer first, then the vector shrinks to the packed
    // size. That size is passed to the decoder as 16 bits, so it must stay within 65,535.
    packed.resize(lzss_encode(input.data(), plain_length, packed.data(), work.data()));
    Bytes output(lzss_decoder_output_room);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lzss_decode(packed.data(), static_cast<std::uint16_t>(packed.size()), output.data(), work.data()));
    }
    // Counting the decoded bytes puts this figure on the same footing as the encoders'.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_length));
    state.SetLabel(state.range(0) == 0 ? "text" : "incompressible");
}
BENCHMARK(lzss_decode_bench)->Name("lzss_decode")->Arg(0)->Arg(1);

void zlib_compress2_level1_bench(benchmark::State& state) {
    const Bytes& input = input_of(static_cast<int>(state.range(0)));
    Bytes output(compressBound(message_length));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the room available and overwrites it with the packed size, so it
        // is set anew each time; otherwise the next call would be offered only the previous
        // result's size.
        packed = output.size();
        compress2(output.data(), &packed, input.data(), message_length, 1);
        benchmark::DoNotOptimize(output.data());
    }
    set_label(state, static_cast<std::uint32_t>(packed));
}
BENCHMARK(zlib_compress2_level1_bench)->Name("zlib_compress2_level1")->Arg(0);

void crc32_string_bench(benchmark::State& state) {
    static const char* const names[] = {
        "Sysop", "John Smith",       "Mary Ann Jones", "Thomas Q Reader", "A", "Bartholomew Fitzgerald",
        "Ed",    "Lisa Marie Pratt", "Kim Lee"};
    // The lengths are summed outside the timed loop, without the terminating NULs: 92 bytes for
    // the nine names, which run from 1 to 22 characters.
    std::size_t bytes = 0;
    for (const char* name : names) bytes += std::char_traits<char>::length(name);
    for (auto _ : state) {
        for (const char* name : names) benchmark::DoNotOptimize(crc32_string(name));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // One iteration hashes the whole table, so it counts as nine items and the item rate is names
    // per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(names)));
}
BENCHMARK(crc32_string_bench)->Name("crc32_string");

}  // namespace
}  // namespace corvale
