// SPDX-License-Identifier: MIT
#include "check/close_names.h"

#include <array>
#include <initializer_list>
#include <set>
#include <string_view>

#include "bbsdata/conference_records.h"
#include "bbsdata/user_base.h"
#include "coding/crc32.h"
#include "run/job.h"

namespace corvale {
namespace {

// The longest name a header stores; a longer candidate is no stored name.
constexpr std::size_t longest_key = MsgHeader::to_name.width - 1;

constexpr std::string_view edit_letters = "abcdefghijklmnopqrstuvwxyz '-.";

constexpr unsigned filter_bits = 20;

// The CRC register is linear in the bytes: a text's register is the
// register of its start, moved on by the length of the rest, combined with
// the register the rest gives from zero. zero_run[d][x] is the register of
// byte x followed by d zero bytes, from zero.
using ZeroRuns = std::array<std::array<std::uint32_t, 256>, longest_key + 2>;

constexpr ZeroRuns make_zero_runs() {
    ZeroRuns made{};
    for (unsigned x = 0; x < 256; ++x) made[0][x] = crc32_step(0, static_cast<std::uint8_t>(x));
    for (std::size_t d = 1; d < made.size(); ++d)
        for (unsigned x = 0; x < 256; ++x) made[d][x] = crc32_step(made[d - 1][x], 0);
    return made;
}

constexpr ZeroRuns zero_runs = make_zero_runs();

// The register moved on by count zero bytes.
std::uint32_t move_on(std::uint32_t crc, std::size_t count) {
    if (count < 4) {
        for (; count > 0; --count) crc = crc32_step(crc, 0);
        return crc;
    }
    const ZeroRuns& runs = zero_runs;
    return runs[count - 1][crc & 0xFF] ^ runs[count - 2][(crc >> 8) & 0xFF] ^ runs[count - 3][(crc >> 16) & 0xFF] ^
           runs[count - 4][crc >> 24];
}

// A character as the user base keys it at its place: the first of a word
// upper case, the rest lower case (ASCII letters only), as capitalize_words
// makes them.
char keyed_at(char c, bool starts_word) {
    if (starts_word && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (!starts_word && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// An edit of a keyed name: its bytes before at are kept, then come the
// window's bytes, then its bytes from resume on. The window holds the
// changed bytes and the one after them, whose case may change with them.
struct Edit {
    std::size_t at = 0;
    char window[4] = {};
    std::size_t window_size = 0;
    std::size_t resume = 0;
};

// A keyed name with the registers of its starts and of its ends, so that
// the CRC of any edit of it takes a few look-ups.
class KeyedName {
public:
    explicit KeyedName(std::string text) : text_(std::move(text)) {
        const std::size_t length = text_.size();
        start_[0] = crc32_start;
        for (std::size_t i = 0; i < length; ++i) start_[i + 1] = crc32_step(start_[i], byte(i));
        end_[length] = 0;
        const ZeroRuns& runs = zero_runs;
        for (std::size_t i = length; i-- > 0;) end_[i] = runs[length - 1 - i][byte(i)] ^ end_[i + 1];
    }

    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    std::uint32_t crc() const { return ~start_[text_.size()]; }

    std::uint32_t crc_of(const Edit& edit) const {
        std::uint32_t crc = start_[edit.at];
        for (std::size_t i = 0; i < edit.window_size; ++i)
            crc = crc32_step(crc, static_cast<std::uint8_t>(edit.window[i]));
        return ~(move_on(crc, text_.size() - edit.resume) ^ end_[edit.resume]);
    }

    std::string apply(const Edit& edit) const {
        return text_.substr(0, edit.at) + std::string(edit.window, edit.window_size) + text_.substr(edit.resume);
    }

    // Calls visit(edit) for every edit one step away whose text a header
    // can store.
    template <typename Visit>
    void for_each_edit(Visit visit) const {
        const std::size_t length = text_.size();
        for (std::size_t i = 0; i <= length; ++i) {
            const bool starts_word = i == 0 || text_[i - 1] == ' ';
            for (char c : edit_letters) {
                if (length < longest_key) visit(replaced(i, {c}, i, starts_word));  // added
                if (i < length) visit(replaced(i, {c}, i + 1, starts_word));        // changed
            }
            if (i < length) visit(replaced(i, {}, i + 1, starts_word));                            // dropped
            if (i + 1 < length) visit(replaced(i, {text_[i + 1], text_[i]}, i + 2, starts_word));  // swapped
        }
    }

private:
    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(text_[i]); }

    // The edit that puts the new bytes in place of [at, resume), keyed, with
    // the next byte keyed again after them.
    Edit replaced(std::size_t at, std::initializer_list<char> bytes, std::size_t resume, bool starts_word) const {
        Edit edit;
        edit.at = at;
        bool word_start = starts_word;
        for (char c : bytes) {
            edit.window[edit.window_size++] = keyed_at(c, word_start);
            word_start = c == ' ';
        }
        if (resume < text_.size()) {
            edit.window[edit.window_size++] = keyed_at(text_[resume], word_start);
            ++resume;
        }
        edit.resume = resume;
        return edit;
    }

    std::string text_;
    std::array<std::uint32_t, longest_key + 2> start_{};
    std::array<std::uint32_t, longest_key + 2> end_{};
};

std::string keyed(std::string name) {
    capitalize_words(name.data());
    MsgHeader header;
    header.set(MsgHeader::to_name, name);
    return std::string(header.get(MsgHeader::to_name));
}

}  // namespace

CloseNames::CloseNames(const UserBase& users) : users_(users), crc_filter_((std::size_t{1} << filter_bits) / 64) {
    for (const UserIndexEntry* table : {users.user_index_table.get(), users.alias_index_table.get()}) {
        if (table == nullptr) continue;
        for (int n = 0; n < users.user_count; ++n) {
            const std::uint32_t low = table[n].get(UserIndexEntry::name_crc) & ((1u << filter_bits) - 1);
            crc_filter_[low / 64] |= std::uint64_t{1} << (low % 64);
        }
    }
}

CloseNames::~CloseNames() = default;

bool CloseNames::may_hold(std::uint32_t crc) const {
    const std::uint32_t low = crc & ((1u << filter_bits) - 1);
    return (crc_filter_[low / 64] >> (low % 64) & 1u) != 0;
}

std::vector<std::string> CloseNames::closest(const std::string& name) {
    std::set<std::string> found;
    const KeyedName own(keyed(name));
    auto try_key = [&](const std::string& key, std::uint32_t crc) {
        if (crc != own.crc() && users_.find_user(crc) != -1) found.insert(key);
    };
    const std::size_t space = name.find(' ');
    if (space != std::string::npos) {
        const std::string swapped = keyed(name.substr(space + 1) + " " + name.substr(0, space));
        try_key(swapped, crc32_text(swapped));
    }
    own.for_each_edit([&](const Edit& edit) {
        const std::uint32_t crc = own.crc_of(edit);
        if (may_hold(crc)) try_key(own.apply(edit), crc);
    });
    if (!found.empty() || own.size() > longest_name_for_two_edits ||
        two_edit_searches_ >= most_names_searched_two_edits_away)
        return {found.begin(), found.end()};
    ++two_edit_searches_;
    own.for_each_edit([&](const Edit& first) {
        const KeyedName once(own.apply(first));
        once.for_each_edit([&](const Edit& second) {
            const std::uint32_t crc = once.crc_of(second);
            if (may_hold(crc)) try_key(once.apply(second), crc);
        });
    });
    return {found.begin(), found.end()};
}

}  // namespace corvale
