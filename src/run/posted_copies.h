// SPDX-License-Identifier: MIT
// Copies of a job's message already in its conference, so that a check
// before a rerun can tell who holds one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class ConferenceFiles;

// Looks through one conference for messages from the job's sender with the
// job's subject and text, found through the index by the names' CRCs and
// confirmed against each header and text. Reads only, through the board's
// conference files; expects the board read-only, bbs_dir set and the
// conference on the board. A conference without its three files holds no
// copies.
class PostedCopies {
public:
    // sender and subject as the header stores them; text as posting stores it.
    PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                 std::vector<std::uint8_t> text);
    ~PostedCopies();
    PostedCopies(const PostedCopies&) = delete;
    PostedCopies& operator=(const PostedCopies&) = delete;

    // The message number of the first copy addressed to this recipient (as
    // the header stores the name), or -1.
    std::int32_t copy_for(std::string_view recipient);

private:
    bool stored_text_matches(std::int32_t text_offset);

    ConferenceFiles& files_;
    std::string sender_;
    std::string subject_;
    std::vector<std::uint8_t> text_;
    std::int64_t text_file_length_ = 0;
    bool open_ = false;
    // Index records from the sender, by recipient CRC, in index order.
    std::multimap<std::uint32_t, std::int16_t> records_by_recipient_;
};

}  // namespace corvale
