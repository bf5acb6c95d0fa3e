// SPDX-License-Identifier: MIT
#include "support/board_builder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#endif

namespace corvale::testing {
using namespace layout;
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// splitmix64: small, seedable, and the same on every host.
class Noise {
public:
    // The file name is folded into the seed, so files built from one seed get different bytes,
    // while the same seed and name repeat the same bytes on each run. The unsigned arithmetic
    // wraps at 64 bits by definition.
    Noise(std::uint32_t seed, const std::string& file_name) : state_(seed) {
        for (unsigned char c : file_name) state_ = state_ * 1099511628211ULL + c;
    }
    std::uint8_t next_byte() { return static_cast<std::uint8_t>(next() >> 56); }
    // Draws from the running state, so the bytes returned depend on how many were drawn before;
    // changing the order of calls changes the content of the file being built.
    Bytes bytes(std::size_t count) {
        Bytes out(count);
        for (auto& b : out) b = next_byte();
        return out;
    }

private:
    // The state moves on by a fixed odd step, and the shifts and multiplications work on a copy,
    // so the scrambling never feeds back into the state.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

void check_fits(const Bytes& bytes, std::size_t at, std::size_t width) {
    // Comparing at with the size first keeps the subtraction from wrapping below zero, and at +
    // width is never formed, so it cannot overflow. With 256 bytes, at 255 and width 2, one byte
    // is left and the call throws.
    if (at > bytes.size() || width > bytes.size() - at) throw std::out_of_range("field outside the record");
}

void put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    check_fits(bytes, at, 2);
    // Low byte first, whatever the host's own byte order: 500 is 0x01F4 and is stored as F4 01.
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    check_fits(bytes, at, 4);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The text and its NUL; the rest of the field keeps whatever it held.
void put_text(Bytes& bytes, std::size_t at, std::size_t field_width, const std::string& text) {
    // The NUL counts towards the width, so a field of 31 bytes takes at most 30 characters. The
    // default date "01/02/99 10:00" has 14 and exactly fills its field of 15.
    if (text.size() + 1 > field_width) throw std::invalid_argument("text does not fit its field: " + text);
    check_fits(bytes, at, text.size() + 1);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    bytes[at + text.size()] = 0;
}

std::uint16_t get16(const Bytes& bytes, std::size_t at) {
    check_fits(bytes, at, 2);
    // Both bytes are widened to int before the shift, so the high byte is not lost.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    check_fits(bytes, at, 4);
    std::uint32_t value = 0;
    // Runs from the highest byte down, the reverse of the order in which put32 stores them, so
    // that each shift makes room for the next lower byte.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

std::string get_text(const Bytes& bytes, std::size_t at, std::size_t field_width) {
    // The whole field must lie within the bytes, even if its text ends early. A field without a
    // NUL gives text of the full field width rather than running into the next field.
    check_fits(bytes, at, field_width);
    std::string text;
    for (std::size_t i = at; i < at + field_width && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
    return text;
}

std::size_t record_start(int record, std::size_t size) {
    // Checked before the cast, because zero or a negative number would turn into a huge unsigned
    // offset. Record 1 starts at 0, and record 3 of 256-byte records at 512.
    if (record < 1) throw std::out_of_range("record numbers start at 1");
    return static_cast<std::size_t>(record - 1) * size;
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes sysdat1_bytes(const BoardSpec& spec) {
    Noise noise(spec.noise_seed, "SYSDAT1.DAT");
    // The noise goes in first and the known fields are laid over it; filling afterwards would wipe
    // them out.
    Bytes record = noise.bytes(system_record_size);
    // The width is the distance to the next known field, 99 - 41 = 58, so a sender name may have
    // up to 57 characters and can never reach the message total.
    put_text(record, sender_name_at, message_total_at - sender_name_at, spec.sender_name);
    put16(record, message_total_at, spec.message_total);
    put16(record, alias_index_flag_at, spec.alias_index_flag);
    // A negative count is taken as none, since the cast would otherwise ask for an enormous block.
    // The extra bytes are drawn after the record's own, so the first 256 bytes stay the same
    // whatever the count.
    append(record, noise.bytes(static_cast<std::size_t>(std::max(spec.sysdat1_trailing_bytes, 0))));
    return record;
}

Bytes sysdat2_bytes(const BoardSpec& spec, const std::string& dir) {
    Noise noise(spec.noise_seed, "SYSDAT2.DAT");
    Bytes record = noise.bytes(system_record_size);
    std::string main_dir = spec.main_dir;
    if (main_dir.empty()) {
        // Normalising keeps a trailing slash, so the loop below strips it; the size test there
        // leaves the root "/" as it is.
        main_dir = fs::absolute(dir).lexically_normal().string();
        while (main_dir.size() > 1 && main_dir.back() == '/') main_dir.pop_back();
    }
    put_text(record, 0, system_record_size, main_dir);
    return record;
}

Bytes conference_file_bytes(const BoardSpec& spec) {
    Noise noise(spec.noise_seed, "MCONF.DAT");
    Bytes file;
    for (const auto& conference : spec.conferences) {
        // Each record takes the next stretch of a single noise stream, so records differ from one
        // another, and a conference added at the end leaves the earlier records unchanged.
        Bytes record = noise.bytes(conference_record_size);
        put16(record, conference_tag_at, conference.conference_tag);
        put32(record, last_message_number_at, static_cast<std::uint32_t>(conference.last_message_number));
        append(file, record);
    }
    return file;
}

Bytes user_file_bytes(const BoardSpec& spec) {
    Noise noise(spec.noise_seed, "USERS.DAT");
    Bytes file;
    for (const auto& user : spec.users) {
        Bytes record = noise.bytes(user_record_size);
        // The only field set here. The name and alias are not written to USERS.DAT as text; they
        // reach the board through the CRCs in the index files.
        put32(record, messages_posted_at, user.messages_posted);
        append(file, record);
    }
    return file;
}

Bytes supplement_file_bytes(const BoardSpec& spec) {
    Noise noise(spec.noise_seed, "USERS.SUP");
    const std::size_t conference_count = spec.conferences.size();
    const std::size_t file_area_count = static_cast<std::size_t>(std::max(spec.file_area_count, 0));
    Bytes file;
    for (const auto& user : spec.users) {
        // Surplus counts would have no conference entry to go into. A shorter list is accepted,
        // and the loop below fills in zero for the rest.
        if (user.messages_for_user.size() > conference_count)
            throw std::invalid_argument("more per-conference counts than conferences for " + user.name);
        // Every user's record has the same length, which lets user_messages_for find one by
        // multiplication. Three conferences and two file areas give 3 * 10 + 2 * 2 = 34 bytes.
        Bytes record = noise.bytes(conference_count * conference_entry_size + file_area_count * file_area_entry_size);
        for (std::size_t c = 0; c < conference_count; ++c) {
            const std::int16_t count = c < user.messages_for_user.size() ? user.messages_for_user[c] : 0;
            // The count sits at byte 8 of its 10-byte entry, so that of the second conference is
            // at 10 + 8 = 18. The cast keeps the bits of a negative count, and user_messages_for
            // casts them back.
            put16(record, c * conference_entry_size + messages_for_user_at, static_cast<std::uint16_t>(count));
        }
        append(file, record);
    }
    return file;
}

// Entries in ascending order of the CRC as an unsigned number; users with the
// same CRC keep their record order.
Bytes user_index_bytes(const BoardSpec& spec, bool by_alias) {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> entries;
    for (std::size_t i = 0; i < spec.users.size(); ++i) {
        const auto& user = spec.users[i];
        // Record numbers start at 1 and follow the order of spec.users, the same order in which
        // user_file_bytes and supplement_file_bytes write their records.
        entries.emplace_back(fixture_crc32(by_alias ? user.alias : user.name), static_cast<std::uint16_t>(i + 1));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sized in advance and written in place: the four CRC bytes and the two record number bytes
    // cover each 6-byte entry completely.
    Bytes file(entries.size() * user_index_entry_size);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put32(file, i * user_index_entry_size, entries[i].first);
        put16(file, i * user_index_entry_size + user_index_record_at, entries[i].second);
    }
    return file;
}

Bytes plain_message_text(const FixtureMessage& message) {
    Bytes text;
    for (const auto& line : message.lines) {
        text.insert(text.end(), line.begin(), line.end());
        // Every line gets its own NUL, the last one included, so "Hi" and "Yo" take 6 bytes; a
        // message without lines gives an empty text.
        text.push_back(0);
    }
    return text;
}

// Header and index entry as a posting writes them: zero wherever posting
// writes zero.
Bytes message_header(const FixtureMessage& message, std::uint16_t conference_tag, std::uint32_t text_offset) {
    // Starting from zeros rather than noise leaves the word at 120, and the other bytes not set
    // below, at zero.
    Bytes header(header_size, 0);
    put_text(header, date_time_at, date_time_width, message.date_time);
    put_text(header, from_name_at, from_name_width, message.from_name);
    put_text(header, to_name_at, to_name_width, message.to_name);
    put_text(header, subject_at, subject_width, message.subject);
    put16(header, header_conference_tag_at, conference_tag);
    put16(header, message_flag_at, 1);
    // Points at the block's 4-byte header, not at its first text byte, which is the offset
    // text_block_at expects.
    put32(header, text_offset_at, text_offset);
    put32(header, message_number_at, static_cast<std::uint32_t>(message.message_number));
    return header;
}

Bytes message_index_entry(const FixtureMessage& message) {
    // The three fields fill the first 12 of the 16 bytes; the last four stay zero.
    Bytes entry(index_entry_size, 0);
    put32(entry, from_crc_at, fixture_crc32(message.from_name));
    put32(entry, to_crc_at, fixture_crc32(message.to_name));
    put32(entry, index_message_number_at, static_cast<std::uint32_t>(message.message_number));
    return entry;
}

void write_message_files(const std::string& dir, int conference_number, const FixtureConference& conference) {
    Bytes headers, index, texts;
    // Counts down the index entries still to be written; any negative index_entries means one for
    // each message.
    int index_left =
        conference.index_entries < 0 ? static_cast<int>(conference.messages.size()) : conference.index_entries;
    for (const auto& message : conference.messages) {
        const Bytes text = plain_message_text(message);
        // The block stores its length in 16 bits, so a longer text would be recorded with a
        // truncated length.
        if (text.size() > 0xFFFF) throw std::invalid_argument("message text too long for a text block");
        // The size of texts before this block is added is the block's offset, so the header must
        // be made before the append below. The default line has 19 characters and a NUL, making a
        // block of 4 + 20 = 24 bytes; a message after it gets offset 24.
        append(headers, message_header(message, conference.conference_tag, static_cast<std::uint32_t>(texts.size())));
        // Once the count is used up, headers and texts go on being written without index entries.
        // A count above the number of messages adds nothing, as the loop ends with the messages.
        if (index_left-- > 0) append(index, message_index_entry(message));
        Bytes block(block_header_size, 0);
        // Only the length is set; the coding word after it stays zero, as the text is stored
        // plain.
        put16(block, 0, static_cast<std::uint16_t>(text.size()));
        append(block, text);
        append(texts, block);
    }
    write_file(conference_path(dir, conference_number, "PTR"), headers);
    write_file(conference_path(dir, conference_number, "IDX"), index);
    write_file(conference_path(dir, conference_number, "TXT"), texts);
}

}  // namespace

// The common reflected CRC-32, worked bit by bit without a table: it starts from all ones and
// inverts the result, so "123456789" gives 0xCBF43926. Bytes are taken as they are, so names
// differing only in case get different keys.
std::uint32_t fixture_crc32(const std::string& text) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string mwork_path(const std::string& dir, const std::string& name) { return dir + "/MWORK/" + name; }

std::string conference_path(const std::string& dir, int conference, const std::string& extension) {
    std::array<char, 32> name{};
    // Pads to at least four digits: conference 7 with "PTR" gives M0007.PTR, and a number of five
    // digits is written in full.
    std::snprintf(name.data(), name.size(), "M%04d.", conference);
    return mwork_path(dir, name.data() + extension);
}

void build_job_board(const std::string& dir, const std::vector<std::string>& recipients,
                     std::int32_t last_message_number, const std::vector<std::string>& other_users) {
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.conferences[0].last_message_number = last_message_number;
    // Needed because this conference has no messages: without the flag its three message files
    // would not be made; with it they are written empty.
    spec.conferences[0].write_message_files = true;
    // Sysop is user record 1, the recipients follow from record 2 in the order given, and the
    // other users come after them. Tests that look up a user by number depend on this order.
    spec.users.push_back({"Sysop", "", 0, {}});
    for (const std::string& name : recipients) spec.users.push_back({name, "", 0, {}});
    for (const std::string& name : other_users) spec.users.push_back({name, "", 0, {}});
    // Must come before the job files, since it creates dir and write_file does not create
    // directories.
    build_board(dir, spec);
    write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
    write_names(dir + "/NAMES.TXT", recipients);
    write_text(dir + "/MSG.TXT", "Hello\r\n");
}

BoardSpec three_conference_board() {
    BoardSpec spec;
    spec.message_total = 500;
    spec.conferences.resize(3);
    spec.conferences[0].last_message_number = 17;
    // Only the message number is given; the other fields keep their defaults. The higher number,
    // 17, agrees with the conference's last_message_number.
    spec.conferences[0].messages = {FixtureMessage{16}, FixtureMessage{17}};
    spec.file_area_count = 2;
    // John Smith's counts are for conferences 1, 2 and 3 in turn; the empty lists of the others
    // are written as zeros.
    spec.users = {{"Sysop", "", 10, {}}, {"John Smith", "", 3, {4, 5, 6}}, {"Jane Doe", "", 0, {}}};
    return spec;
}

std::string numbered_user(int n) { return "User " + std::to_string(n); }

// With headers above zero, users must be at least 1, because the recipient is chosen by a
// remainder modulo users.
BoardSpec board_of_old_messages(int headers, int users, const std::string& subject) {
    BoardSpec spec;
    spec.main_dir = std::string(".");  // a literal trips GCC 12's -Wrestrict false alarm (GCC bug 105329)
    spec.sender_name = "Sysop";
    // The messages are numbered from 1 to headers, so headers is also the last message number; the
    // 1 is the conference tag.
    spec.conferences = {FixtureConference{headers, 1}};
    spec.file_area_count = 1;
    spec.users.push_back({"Sysop", "", 0, {}});
    for (int n = 1; n <= users; ++n) spec.users.push_back({numbered_user(n), "", 0, {}});
    std::vector<FixtureMessage>& messages = spec.conferences[0].messages;
    messages.reserve(static_cast<std::size_t>(headers));
    for (int n = 1; n <= headers; ++n) {
        FixtureMessage m;
        m.message_number = n;
        // The turn starts at User 2: with three users, messages 1, 2, 3 and 4 go to User 2, User
        // 3, User 1 and User 2.
        m.to_name = numbered_user(1 + n % users);
        m.subject = subject;
        m.lines = {"Old message " + std::to_string(n) + " of the same subject."};
        messages.push_back(std::move(m));
    }
    return spec;
}

void build_board(const std::string& dir, const BoardSpec& spec) {
    // Creates dir as well as MWORK and accepts directories that exist already. It comes first
    // because the writes below need both.
    fs::create_directories(fs::path(dir) / "MWORK");
    write_file(dir + "/SYSDAT2.DAT", sysdat2_bytes(spec, dir));
    write_file(dir + "/SYSDAT1.DAT", sysdat1_bytes(spec));
    // No field of this file is set, so the whole record is noise.
    write_file(dir + "/NODE.DAT", Noise(spec.noise_seed, "NODE.DAT").bytes(system_record_size));
    write_file(mwork_path(dir, "MCONF.DAT"), conference_file_bytes(spec));
    const auto file_areas = static_cast<std::size_t>(std::max(spec.file_area_count, 0));
    write_file(mwork_path(dir, "FAREA.DAT"),
               Noise(spec.noise_seed, "FAREA.DAT").bytes(file_areas * file_area_record_size));
    write_file(mwork_path(dir, "USERS.DAT"), user_file_bytes(spec));
    write_file(mwork_path(dir, "USERS.SUP"), supplement_file_bytes(spec));
    // Switching an index off only skips the write. An index file left in dir by an earlier build
    // stays there.
    if (spec.write_users_idx) write_file(mwork_path(dir, "USERS.IDX"), user_index_bytes(spec, false));
    if (spec.write_alias_idx) write_file(mwork_path(dir, "ALIAS.IDX"), user_index_bytes(spec, true));
    for (std::size_t i = 0; i < spec.conferences.size(); ++i) {
        const auto& conference = spec.conferences[i];
        // A conference's place in the list, counted from 1, gives the number in its file names;
        // its conference_tag plays no part in them.
        if (conference.write_message_files || !conference.messages.empty())
            write_message_files(dir, static_cast<int>(i + 1), conference);
    }
}

void write_job(const std::string& dir, const std::string& job_name, const std::string& message_file,
               const std::string& names_file, const std::string& conference_word, const std::string& subject) {
    // The three words are joined by single spaces without quoting, so a file name containing a
    // space would read as two words.
    write_text(dir + "/" + job_name, message_file + " " + names_file + " " + conference_word + "\n" + subject + "\n");
}

void write_names(const std::string& path, const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += name + "\n";
    write_text(path, text);
}

void write_text(const std::string& path, const std::string& text) { write_file(path, Bytes(text.begin(), text.end())); }

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same empty result as an empty file; callers that must
    // tell them apart need file_exists.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps Windows from turning "\n" into "\r\n", which would shift every later
    // offset. An existing file is replaced, not added to.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test reports open errors as
    // well as write errors.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    std::error_code error;
    // The overload taking an error code does not throw for a file system error; such an error
    // counts as the file not being there.
    return fs::exists(path, error);
}

bool appears_within_ten_seconds(const std::string& path) {
    // 5000 waits of 2 ms make the ten seconds; sleeps may overrun, so the real limit can be
    // somewhat longer. The test comes before each sleep, so a file already present returns at
    // once.
    for (int i = 0; i < 5000; ++i) {
        if (file_exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

HeaderView header_at(const std::vector<std::uint8_t>& ptr_file, int record) {
    const std::size_t at = record_start(record, header_size);
    check_fits(ptr_file, at, header_size);
    // Working on a copy of the one record lets the layout offsets be used unchanged and keeps
    // field reads from straying into the next header.
    const Bytes header(ptr_file.begin() + static_cast<std::ptrdiff_t>(at),
                       ptr_file.begin() + static_cast<std::ptrdiff_t>(at + header_size));
    // The values are matched to the members by position, so this list must keep the order in which
    // HeaderView declares them.
    return HeaderView{get_text(header, date_time_at, date_time_width),
                      get_text(header, from_name_at, from_name_width),
                      get_text(header, to_name_at, to_name_width),
                      get_text(header, subject_at, subject_width),
                      get16(header, header_conference_tag_at),
                      get16(header, word_120_at),
                      get16(header, message_flag_at),
                      static_cast<std::int32_t>(get32(header, text_offset_at)),
                      static_cast<std::int32_t>(get32(header, message_number_at))};
}

IndexView index_at(const std::vector<std::uint8_t>& idx_file, int record) {
    const std::size_t at = record_start(record, index_entry_size);
    // Tests the full 16 bytes although the view uses only the first 12, so an entry cut off in its
    // tail throws as well.
    check_fits(idx_file, at, index_entry_size);
    return IndexView{get32(idx_file, at + from_crc_at), get32(idx_file, at + to_crc_at),
                     static_cast<std::int32_t>(get32(idx_file, at + index_message_number_at))};
}

TextBlockView text_block_at(const std::vector<std::uint8_t>& txt_file, std::int32_t offset) {
    // Rejected before the cast, which would turn it into a huge offset.
    if (offset < 0) throw std::out_of_range("negative text offset");
    const auto at = static_cast<std::size_t>(offset);
    TextBlockView block{get16(txt_file, at), get16(txt_file, at + coded_at), {}};
    // The length comes from the file itself, so it is checked against the bytes present before any
    // data is copied. The data keeps its NULs and is not decoded, whatever the coding word says.
    check_fits(txt_file, at + block_header_size, block.stored_length);
    const auto data = txt_file.begin() + static_cast<std::ptrdiff_t>(at + block_header_size);
    block.data.assign(data, data + block.stored_length);
    return block;
}

std::int32_t conference_last_number(const std::vector<std::uint8_t>& mconf, int conference) {
    return static_cast<std::int32_t>(
        get32(mconf, record_start(conference, conference_record_size) + last_message_number_at));
}

std::uint16_t sysdat1_message_total(const std::vector<std::uint8_t>& sysdat1) {
    return get16(sysdat1, message_total_at);
}

std::uint32_t user_messages_posted(const std::vector<std::uint8_t>& users_dat, int user) {
    return get32(users_dat, record_start(user, user_record_size) + messages_posted_at);
}

// Both counts must be those the file was built with, since the record size is worked out from
// them. On the three-conference board, user 2 and conference 3 give 34 + 20 + 8 = 62, where John
// Smith's 6 is stored.
std::int16_t user_messages_for(const std::vector<std::uint8_t>& users_sup, int user, int conference,
                               int conference_count, int file_area_count) {
    const std::size_t supplement_size = static_cast<std::size_t>(conference_count) * conference_entry_size +
                                        static_cast<std::size_t>(file_area_count) * file_area_entry_size;
    const std::size_t at =
        record_start(user, supplement_size) + record_start(conference, conference_entry_size) + messages_for_user_at;
    return static_cast<std::int16_t>(get16(users_sup, at));
}

#ifdef _WIN32
// Named by the process, the moment and a count: Windows has no mkdtemp, and
// Wine gives a new process the number of one that has ended. A name that is
// taken already is not used.
TempDir::TempDir() {
    // Shared by every TempDir in the process and raised on each attempt, so two made at the same
    // clock reading still get different names.
    static int made = 0;
    const auto moment = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("corvale-" + std::to_string(_getpid()) + "-" +
                                                                std::to_string(moment) + "-" + std::to_string(++made));
        std::error_code error;
        // Returns false both for a directory that exists already and for an error, so either leads
        // to another attempt under a new name until the hundred are used up.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}
#else
TempDir::TempDir() {
    std::string pattern = "/tmp/corvale-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the directory, so pattern holds
    // the real path only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code error;
    // The error code form reports a failed removal without throwing, which matters in a
    // destructor: an exception leaving it would end the program. Whatever could not be removed is
    // left behind.
    fs::remove_all(path_, error);
}

const std::string& TempDir::path() const { return path_; }

// Only joins the path; it neither creates the file nor checks for it.
std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace corvale::testing
