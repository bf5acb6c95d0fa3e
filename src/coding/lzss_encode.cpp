// SPDX-License-Identifier: MIT
#include <algorithm>
#include <bit>
#include <cstring>

#include "coding/lzss.h"
#include "coding/lzss_format.h"

namespace corvale {
namespace {

using namespace lzss_format;

// Work area layout of this encoder. The window is followed by a copy of its
// first bytes, so the 17-byte string at any position is contiguous and can be
// compared a word at a time. The match tree keeps the packed design's node
// numbering (record i is the string at window position i, 1,024 is the root,
// 0 means none) with both child links of a node side by side.
constexpr unsigned window_mirror = 16;
constexpr unsigned window_bytes = window_size + window_mirror;
constexpr unsigned root = window_size;
constexpr unsigned tree_records = window_size + 1;
constexpr unsigned node_bytes = 8;  // smaller, larger, parent, unused
constexpr unsigned tree_offset = (window_bytes + 7) & ~7u;
static_assert(tree_offset + tree_records * node_bytes <= lzss_encoder_work_area_size);

enum Link : unsigned { smaller = 0, larger = 1, parent = 2 };

// The first 16 bytes of a string as one unsigned number, so that comparing
// numbers compares the strings and the leading zeros of the XOR count the
// equal bytes.
__extension__ typedef unsigned __int128 Prefix;

Prefix load_prefix(const std::uint8_t* at) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, at, sizeof head);
    std::memcpy(&tail, at + 8, sizeof tail);
    if constexpr (std::endian::native == std::endian::little) {
        head = __builtin_bswap64(head);
        tail = __builtin_bswap64(tail);
    }
    return (static_cast<Prefix>(head) << 64) | tail;
}

int count_leading_zeros(Prefix value) {
    const auto head = static_cast<std::uint64_t>(value >> 64);
    const auto tail = static_cast<std::uint64_t>(value);
    return head != 0 ? std::countl_zero(head) : 64 + std::countl_zero(tail);
}

// The match tree of the design, operation for operation, including the
// writes that land in record 0 when a zero link's parent is set.
class MatchTree {
public:
    MatchTree(std::uint8_t* nodes, const std::uint8_t* window) : nodes_(nodes), window_(window) {
        std::memset(nodes_, 0, tree_records * node_bytes);
    }

    void make_only_node(unsigned position) {
        set(root, larger, position);
        set(position, parent, root);
    }

    // Inserts the string at p and returns the longest match on the search path
    // (the last one met among equals); position is left alone when p is 0.
    unsigned insert_string(unsigned p, unsigned& match_position) {
        if (p == 0) return 0;
        const std::uint8_t* key = window_ + p;
        const Prefix key_prefix = load_prefix(key);
        unsigned test = get(root, larger);
        // Best match so far as (equal bytes, step, node): the greatest value is
        // the longest match and, among equals, the one met last.
        std::uint32_t best = 0;
        for (std::uint32_t step = 0;; ++step) {
            // The string and both links of the test node are loaded together and
            // the way down is chosen without a branch, so a step waits for one
            // round of loads rather than for a mispredicted compare.
            const std::uint8_t* other = window_ + test;
            const Prefix other_prefix = load_prefix(other);
            const std::uint32_t children = load_children(test);
            const Prefix diff = key_prefix ^ other_prefix;
            unsigned equal;
            bool greater;
            if (diff != 0) [[likely]] {
                equal = static_cast<unsigned>(count_leading_zeros(diff)) >> 3;
                greater = key_prefix > other_prefix;
            } else if (key[16] != other[16]) {
                equal = 16;
                greater = key[16] > other[16];
            } else {
                match_position = test;
                replace_node(test, p);
                return max_match;
            }
            best = std::max(best, (equal << 21) | (step << 11) | test);
            const unsigned smaller_child = children & 0xFFFFu;
            const unsigned larger_child = children >> 16;
            const unsigned next = greater ? larger_child : smaller_child;
            if (next == 0) {
                set(test, greater ? larger : smaller, p);
                set(p, parent, test);
                set(p, smaller, 0);
                set(p, larger, 0);
                match_position = best & 0x7FFu;
                return best >> 21;
            }
            test = next;
        }
    }

    void remove_string(unsigned p) {
        if (get(p, parent) == 0) return;
        const unsigned smaller_child = get(p, smaller);
        const unsigned larger_child = get(p, larger);
        if (larger_child == 0) {
            splice_node(p, smaller_child);
        } else if (smaller_child == 0) {
            splice_node(p, larger_child);
        } else {
            const unsigned predecessor = find_predecessor(p);
            if (get(predecessor, parent) != 0) splice_node(predecessor, get(predecessor, smaller));
            replace_node(p, predecessor);
        }
    }

private:
    unsigned find_predecessor(unsigned node) const {
        unsigned next = get(node, smaller);
        for (unsigned deeper = get(next, larger); deeper != 0; deeper = get(next, larger)) {
            next = deeper;
        }
        return next;
    }

    // new_node is old_node's only child, or 0.
    void splice_node(unsigned old_node, unsigned new_node) {
        const unsigned q = get(old_node, parent);
        set(new_node, parent, q);
        set(q, get(q, larger) == old_node ? larger : smaller, new_node);
        set(old_node, parent, 0);
    }

    void replace_node(unsigned old_node, unsigned new_node) {
        const unsigned q = get(old_node, parent);
        set(q, get(q, smaller) == old_node ? smaller : larger, new_node);
        std::memmove(node(new_node), node(old_node), node_bytes);  // may be the same node
        set(get(new_node, smaller), parent, new_node);
        set(get(new_node, larger), parent, new_node);
        set(old_node, parent, 0);
    }

    std::uint8_t* node(unsigned record) const { return nodes_ + record * node_bytes; }

    // smaller_child in the low half, larger_child in the high half.
    std::uint32_t load_children(unsigned record) const {
        std::uint16_t links[2];
        std::memcpy(links, node(record), sizeof links);
        return links[0] | (static_cast<std::uint32_t>(links[1]) << 16);
    }

    unsigned get(unsigned record, Link link) const {
        std::uint16_t value;
        std::memcpy(&value, node(record) + link * 2, sizeof value);
        return value;
    }

    void set(unsigned record, Link link, unsigned value) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(node(record) + link * 2, &narrow, sizeof narrow);
    }

    std::uint8_t* nodes_;
    const std::uint8_t* window_;
};

// Packed bits, most significant first, written straight to the output area.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* output) : start_(output), next_(output) {}

    void put_bits(unsigned value, int count) {
        bits_ = (bits_ << count) | value;
        held_ += count;
        while (held_ >= 8) {
            held_ -= 8;
            *next_++ = static_cast<std::uint8_t>(bits_ >> held_);
        }
    }

    // Completes a partly filled last byte with zero bits; returns the count.
    std::uint32_t finish() {
        if (held_ > 0) put_bits(0, 8 - held_);
        return static_cast<std::uint32_t>(next_ - start_);
    }

private:
    std::uint8_t* start_;
    std::uint8_t* next_;
    std::uint32_t bits_ = 0;
    int held_ = 0;
};

class Window {
public:
    explicit Window(std::uint8_t* bytes) : bytes_(bytes) { std::memset(bytes_, 0, window_bytes); }

    void store(unsigned position, std::uint8_t byte) {
        bytes_[position] = byte;
        if (position < window_mirror) bytes_[window_size + position] = byte;
    }
    std::uint8_t at(unsigned position) const { return bytes_[position]; }
    const std::uint8_t* bytes() const { return bytes_; }

private:
    std::uint8_t* bytes_;
};

}  // namespace

std::uint32_t lzss_encode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area) {
    Window window(work_area);
    MatchTree tree(work_area + tree_offset, window.bytes());
    BitWriter writer(output);
    const std::uint8_t* const input_end = input + input_length;

    unsigned look_ahead = 0;
    for (; look_ahead < max_match && input != input_end; ++look_ahead) {
        window.store(first_write_position + look_ahead, *input++);
    }
    tree.make_only_node(first_write_position);

    unsigned current = first_write_position;
    unsigned match_length = 0;
    unsigned match_position = 0;
    while (look_ahead > 0) {
        if (match_length > look_ahead) match_length = look_ahead;
        unsigned covered = match_length;
        if (match_length < min_match) {
            writer.put_bits((literal_flag << byte_bits) | window.at(current), 1 + byte_bits);
            covered = 1;
        } else {
            writer.put_bits((match_position << length_bits) | (match_length - min_match),
                            1 + position_bits + length_bits);
        }
        for (; covered > 0; --covered) {
            const unsigned incoming = (current + max_match) & window_mask;
            tree.remove_string(incoming);
            if (input != input_end) {
                window.store(incoming, *input++);
            } else {
                --look_ahead;
            }
            current = (current + 1) & window_mask;
            if (look_ahead != 0) match_length = tree.insert_string(current, match_position);
        }
    }

    writer.put_bits(end_position, 1 + position_bits);
    return writer.finish();
}

}  // namespace corvale
