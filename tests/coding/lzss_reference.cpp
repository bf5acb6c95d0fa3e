// SPDX-License-Identifier: MIT
#include "coding/lzss_reference.h"

#include <cstring>

namespace corvale::reference {
namespace {

// Packs bytes into a bit stream of literals and back-references, using a 1,024-byte ring window
// and a binary search tree of the strings in it. lzss_encode drives CoderState: bytes arrive
// through an input stage, each step removes an old string from the tree and inserts the one at the
// current position, and the match found on the way down decides the next token. Window, stages and
// tree share the caller's work area, which is zeroed at the start. The end token, the last partial
// byte and the flush must follow in that order.
constexpr unsigned window_size = 1024;
constexpr unsigned look_ahead_size = 17;
constexpr unsigned stage_size = 4096;
constexpr unsigned root = 1024;
constexpr int end_of_input = -1;

// Work area: window, input staging, output staging, match_tree.
constexpr unsigned window_offset = 0;
constexpr unsigned stage_in_offset = window_offset + window_size;
constexpr unsigned stage_out_offset = stage_in_offset + stage_size;
constexpr unsigned tree_offset = stage_out_offset + stage_size;
// Records 0 to 1023 belong to the window positions of the same number and record 1024 is the root,
// hence 1025.
constexpr unsigned tree_records = 1025;
constexpr unsigned work_area_size = tree_offset + tree_records * 6;
static_assert(work_area_size == 15366);

enum Field { parent = 0, smaller_child = 1, larger_child = 2 };

struct CoderState {
    const std::uint8_t* input_cursor;
    std::uint16_t input_left;
    std::uint8_t* output_cursor;
    std::uint32_t output_total;
    std::uint16_t stage_in_next;
    std::uint16_t stage_in_left;
    std::uint16_t stage_out_fill;
    std::uint8_t bit_mask;
    std::uint16_t bit_rack;
    std::uint8_t* work;
    RecordZero record_zero;

    std::uint8_t* window() { return work + window_offset; }
    std::uint8_t* stage_in() { return work + stage_in_offset; }
    std::uint8_t* stage_out() { return work + stage_out_offset; }

    // TreeNode records: three little-endian 16-bit fields each.
    unsigned get(unsigned record, Field field) {
        const std::uint8_t* at = work + tree_offset + record * 6 + field * 2;
        return at[0] | (at[1] << 8);
    }
    // Record 0 doubles as the empty link, so relinking a node without a child writes here too.
    // With as_design the parent field of record 0 can become nonzero, and remove_string(0) then no
    // longer returns early; left_alone keeps the record zero.
    void set(unsigned record, Field field, unsigned value) {
        if (record == 0 && record_zero == RecordZero::left_alone) return;
        std::uint8_t* at = work + tree_offset + record * 6 + field * 2;
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }

    // Refills the stage only once it is empty: 5,000 bytes arrive as 4,096 and then 904. After the
    // last byte the count stays 0, so further calls keep returning end_of_input.
    int read_input_byte() {
        if (stage_in_left == 0) {
            const std::uint16_t count = input_left < stage_size ? input_left : stage_size;
            std::memcpy(stage_in(), input_cursor, count);
            input_cursor += count;
            input_left = static_cast<std::uint16_t>(input_left - count);
            stage_in_left = count;
            stage_in_next = 0;
            if (count == 0) return end_of_input;
        }
        const int byte = stage_in()[stage_in_next];
        ++stage_in_next;
        --stage_in_left;
        return byte;
    }

    void write_output_byte(std::uint8_t byte) {
        stage_out()[stage_out_fill] = byte;
        ++stage_out_fill;
        // A full stage is emptied at once, so between calls the fill stays below 4,096 and the
        // next byte has room.
        if (stage_out_fill == stage_size) {
            std::memcpy(output_cursor, stage_out(), stage_size);
            output_cursor += stage_size;
            stage_out_fill = 0;
            output_total += stage_size;
        }
    }

    void flush_output() {
        if (stage_out_fill != 0) {
            std::memcpy(output_cursor, stage_out(), stage_out_fill);
            output_total += stage_out_fill;
        }
    }

    // Bits fill a byte from the top down. The literal a (0x61) is a 1 followed by 01100001, which
    // gives 0xB0 and leaves a single 1 in the top bit of the next byte.
    void put_bit(unsigned bit) {
        if (bit) bit_rack = static_cast<std::uint16_t>(bit_rack | bit_mask);
        bit_mask = static_cast<std::uint8_t>(bit_mask >> 1);
        if (bit_mask == 0) {
            write_output_byte(static_cast<std::uint8_t>(bit_rack));
            bit_rack = 0;
            bit_mask = 0x80;
        }
    }

    void put_bits(unsigned value, int n) {
        for (int bit = n - 1; bit >= 0; --bit) put_bit((value >> bit) & 1u);
    }

    // Puts the one child of old_node, or 0 for none, in its place under the parent. Clearing the
    // parent of old_node comes last because it is read until then, and 0 marks a node as out of
    // the tree.
    void splice_node(unsigned old_node, unsigned new_node) {
        set(new_node, parent, get(old_node, parent));
        const unsigned q = get(old_node, parent);
        if (get(q, larger_child) == old_node) {
            set(q, larger_child, new_node);
        } else {
            set(q, smaller_child, new_node);
        }
        set(old_node, parent, 0);
    }

    // Gives new_node the parent and both children of old_node, so the order of the tree holds only
    // if new_node sorts into the same place.
    void replace_node(unsigned old_node, unsigned new_node) {
        const unsigned q = get(old_node, parent);
        if (get(q, smaller_child) == old_node) {
            set(q, smaller_child, new_node);
        } else {
            set(q, larger_child, new_node);
        }
        set(new_node, parent, get(old_node, parent));
        set(new_node, smaller_child, get(old_node, smaller_child));
        set(new_node, larger_child, get(old_node, larger_child));
        set(get(new_node, smaller_child), parent, new_node);
        set(get(new_node, larger_child), parent, new_node);
        set(old_node, parent, 0);
    }

    // Needs a node with a smaller child. The node returned has no larger child, which keeps the
    // recursion in remove_string one level deep.
    unsigned find_predecessor(unsigned node) {
        unsigned next = get(node, smaller_child);
        while (get(next, larger_child) != 0) next = get(next, larger_child);
        return next;
    }

    void remove_string(unsigned p) {
        if (get(p, parent) == 0) return;
        if (get(p, larger_child) == 0) {
            splice_node(p, get(p, smaller_child));
        } else if (get(p, smaller_child) == 0) {
            splice_node(p, get(p, larger_child));
        } else {
            // The predecessor leaves its old place first. If it is the direct child of p, the link
            // in p then already skips it, and replace_node does not copy a link from r to itself.
            const unsigned r = find_predecessor(p);
            remove_string(r);
            replace_node(p, r);
        }
    }

    // Returns the match length; the match position is updated in place.
    unsigned insert_string(unsigned p, unsigned& match_position) {
        // Position 0 stands for no link, so it is not inserted and no match points to it. That
        // leaves position 0 free to mark the end token.
        if (p == 0) return 0;
        unsigned test = get(root, larger_child);
        unsigned best = 0;
        for (;;) {
            unsigned i = 0;
            int d = 0;
            for (; i < look_ahead_size; ++i) {
                d = window()[(p + i) % window_size] - window()[(test + i) % window_size];
                if (d != 0) break;
            }
            // On a tie the node deeper in the tree wins. For twenty a bytes, the string at
            // position 19 matches 2 bytes at every node from 4 to 18 and takes 18; a plain > would
            // pick 4 and change the output.
            if (i >= best) {
                best = i;
                match_position = test;
                // An equal string takes over the old node's place, so the tree holds no duplicates
                // and keeps the more recent position.
                if (best == look_ahead_size) {
                    replace_node(test, p);
                    return best;
                }
            }
            const Field link = d > 0 ? larger_child : smaller_child;
            const unsigned next = get(test, link);
            if (next == 0) {
                set(test, link, p);
                set(p, parent, test);
                set(p, smaller_child, 0);
                set(p, larger_child, 0);
                return best;
            }
            test = next;
        }
    }
};

}  // namespace

std::uint32_t lzss_encode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area, RecordZero record_zero) {
    CoderState s{};
    s.record_zero = record_zero;
    s.input_cursor = input;
    s.input_left = input_length;
    s.output_cursor = output;
    s.output_total = 0;
    s.stage_in_next = 0;
    s.stage_in_left = 0;
    s.stage_out_fill = 0;
    s.bit_rack = 0;
    s.bit_mask = 0x80;
    s.work = work_area;
    std::memset(work_area, 0, work_area_size);

    unsigned look_ahead = 0;
    while (look_ahead < look_ahead_size) {
        const int byte = s.read_input_byte();
        if (byte == end_of_input) break;
        s.window()[1 + look_ahead] = static_cast<std::uint8_t>(byte);
        ++look_ahead;
    }

    // The first string is linked by hand because insert_string starts from an existing node under
    // the root.
    s.set(root, larger_child, 1);
    s.set(1, parent, root);
    s.set(1, smaller_child, 0);
    s.set(1, larger_child, 0);

    unsigned current = 1;
    unsigned match_length = 0;
    unsigned match_position = 0;
    while (look_ahead > 0) {
        // Comparisons always run up to 17 bytes and can go past the end of the input, so the
        // length is cut to what is left.
        if (match_length > look_ahead) match_length = look_ahead;
        unsigned covered;
        // A match costs 15 bits and a literal 9, so a match pays from 2 bytes on. Lengths 2 to 17
        // are stored as 0 to 15 in 4 bits.
        if (match_length <= 1) {
            s.put_bit(1);
            s.put_bits(s.window()[current], 8);
            covered = 1;
        } else {
            s.put_bit(0);
            s.put_bits(match_position, 10);
            s.put_bits(match_length - 2, 4);
            covered = match_length;
        }
        for (unsigned k = 0; k < covered; ++k) {
            // The string starting here must leave the tree before its first byte is overwritten,
            // or later searches would compare against changed text.
            s.remove_string((current + look_ahead_size) % window_size);
            const int byte = s.read_input_byte();
            if (byte == end_of_input) {
                --look_ahead;
            } else {
                s.window()[(current + look_ahead_size) % window_size] = static_cast<std::uint8_t>(byte);
            }
            current = (current + 1) % window_size;
            // The result of the last pass describes the string at the next token's start; earlier
            // results in the loop are overwritten.
            if (look_ahead != 0) match_length = s.insert_string(current, match_position);
        }
    }

    s.put_bit(0);
    s.put_bits(0, 10);
    // A mask of 0x80 means no bits are pending. For the input a, 9 + 11 = 20 bits leave 4 in a
    // third byte, padded with zeros.
    if (s.bit_mask != 0x80) s.write_output_byte(static_cast<std::uint8_t>(s.bit_rack));
    s.flush_output();
    return s.output_total;
}

}  // namespace corvale::reference
