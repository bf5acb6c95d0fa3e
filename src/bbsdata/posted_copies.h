// Posted messages read back: a text block from a conference's text file, and
// the copies of a job's message already in its conference, so that a check
// before a rerun can tell who holds one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class ConferenceFiles;
class ByteFile;

enum class TextFault {
    none,
    offset_outside,  // text_offset does not leave room for the block's prefix
    runs_past_end,   // stored_length runs past the end of the text file
    cut_short,       // packed data ends before its end token
    too_long,        // packed text longer than board readers unpack
};

// A message's text block as the text file holds it.
struct StoredText {
    TextFault fault = TextFault::none;
    std::uint16_t stored_length = 0;
    std::uint16_t coded = 0;
    std::uint32_t plain_length = 0;   // for too_long: what the tokens stand for
    std::vector<std::uint8_t> plain;  // the text, when there is no fault
    bool packed() const;
};

// The text block at text_offset of the open text file, text_file_length
// bytes long, unpacked when packed as a board reader would. Reads only bytes
// that lie inside the file.
StoredText read_text_block(ByteFile& text_file, std::int64_t text_file_length, std::int32_t text_offset);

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
