// SPDX-License-Identifier: MIT
// Board fixtures: writes a whole TriBBS board directory for tests and for the
// sample board, and reads posted records back for checks.
//
// The layouts here are written out with their own literal offsets and their own
// CRC-32 on purpose: nothing is shared with src/bbsdata, so a wrong offset in
// the program cannot be mirrored by the same mistake in its fixtures. Every
// byte the program does not interpret is filled with seeded noise, so a write
// that disturbs a byte it should carry through shows up as a changed byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvale::testing {

// The board's record sizes and field offsets as these fixtures write them.
// Tests name them from here and never from the program's own layout.
namespace layout {
inline constexpr std::size_t system_record_size = 256;  // SYSDAT1.DAT, SYSDAT2.DAT, NODE.DAT
inline constexpr std::size_t sender_name_at = 41;
inline constexpr std::size_t message_total_at = 99;
inline constexpr std::size_t alias_index_flag_at = 157;
inline constexpr std::size_t conference_record_size = 256;  // MCONF.DAT
inline constexpr std::size_t conference_tag_at = 2;
inline constexpr std::size_t last_message_number_at = 102;
inline constexpr std::size_t file_area_record_size = 1280;  // FAREA.DAT
inline constexpr std::size_t user_record_size = 256;        // USERS.DAT
inline constexpr std::size_t messages_posted_at = 181;
// A USERS.SUP record: one entry per conference, then one per file area.
inline constexpr std::size_t conference_entry_size = 10;
inline constexpr std::size_t messages_for_user_at = 8;
inline constexpr std::size_t file_area_entry_size = 2;
// USERS.IDX and ALIAS.IDX: a name's CRC-32 and its user record number.
inline constexpr std::size_t user_index_entry_size = 6;
inline constexpr std::size_t user_index_record_at = 4;
// M####.PTR: one message header per record.
inline constexpr std::size_t header_size = 239;
inline constexpr std::size_t date_time_at = 0;
inline constexpr std::size_t date_time_width = 15;
inline constexpr std::size_t from_name_at = 15;
inline constexpr std::size_t from_name_width = 31;
inline constexpr std::size_t to_name_at = 46;
inline constexpr std::size_t to_name_width = 31;
inline constexpr std::size_t subject_at = 77;
inline constexpr std::size_t subject_width = 41;
inline constexpr std::size_t header_conference_tag_at = 118;
inline constexpr std::size_t word_120_at = 120;
inline constexpr std::size_t message_flag_at = 122;
inline constexpr std::size_t text_offset_at = 146;
inline constexpr std::size_t message_number_at = 150;
// M####.IDX: one entry per message.
inline constexpr std::size_t index_entry_size = 16;
inline constexpr std::size_t from_crc_at = 0;
inline constexpr std::size_t to_crc_at = 4;
inline constexpr std::size_t index_message_number_at = 8;
// M####.TXT: each block is a stored length, a coding word, then the data.
inline constexpr std::size_t block_header_size = 4;
inline constexpr std::size_t coded_at = 2;
}  // namespace layout

struct FixtureUser {
    std::string name{};                             // keyed in USERS.IDX by CRC-32 of this text
    std::string alias{};                            // keyed in ALIAS.IDX (when written)
    std::uint32_t messages_posted = 0;              // USERS.DAT, at layout::messages_posted_at
    std::vector<std::int16_t> messages_for_user{};  // per conference, in USERS.SUP; missing = 0
};

// A message already on the board before a test runs, written to M####.PTR,
// M####.IDX and M####.TXT as a posting would have left it (plain text block).
struct FixtureMessage {
    std::int32_t message_number = 0;
    std::string from_name = "Sysop";
    std::string to_name = "All";
    std::string subject = "Earlier message";
    std::string date_time = "01/02/99 10:00";
    std::vector<std::string> lines = {"An earlier message."};  // each stored as it is and a NUL
};

struct FixtureConference {
    std::int32_t last_message_number = 0;
    std::uint16_t conference_tag = 0;
    // When non-empty, or when write_message_files is set, M####.PTR, M####.IDX
    // and M####.TXT are written holding these messages in order.
    std::vector<FixtureMessage> messages{};
    bool write_message_files = false;
    // Entries written to M####.IDX; -1 = one per message. Fewer gives an index
    // shorter than its header file.
    int index_entries = -1;
};

struct BoardSpec {
    std::string main_dir{};  // SYSDAT2.DAT main_dir; empty = the board directory's absolute host path
    std::string sender_name = "Sysop";
    std::uint16_t message_total = 0;
    std::uint16_t alias_index_flag = 0;
    std::vector<FixtureConference> conferences{};  // MCONF.DAT, one record each
    int file_area_count = 0;                       // FAREA.DAT records of 1280 bytes
    std::vector<FixtureUser> users{};              // USERS.DAT / USERS.SUP records 1..n
    bool write_users_idx = true;                   // USERS.IDX sorted by unsigned CRC
    bool write_alias_idx = true;                   // ALIAS.IDX sorted by unsigned CRC
    std::uint32_t noise_seed = 1;
    int sysdat1_trailing_bytes = 0;  // noise bytes after the 256-byte SYSDAT1.DAT record
};

// Writes dir/SYSDAT2.DAT (the run reads it from its working directory, so tests
// run kestr with dir as working directory), dir/SYSDAT1.DAT (256 bytes plus any
// trailing bytes), dir/NODE.DAT, and dir/MWORK/{MCONF.DAT, FAREA.DAT, USERS.DAT,
// USERS.SUP, USERS.IDX, ALIAS.IDX}. M####.PTR/IDX/TXT only for conferences that
// ask for them. Creates dir and dir/MWORK when missing. Throws on a spec that
// does not fit its fields.
void build_board(const std::string& dir, const BoardSpec& spec);

// A small board of three conferences and two file areas: Sysop (user 1),
// John Smith (user 2, with messages waiting in each conference) and Jane Doe;
// conference 1 holds messages 16 and 17; the system total is 500.
BoardSpec three_conference_board();

// "User N".
std::string numbered_user(int n);

// A board whose conference 1 already holds headers messages from Sysop, each
// with the subject and a text of its own, addressed in turn to User 1 to
// User users, who are users of the board beside Sysop.
BoardSpec board_of_old_messages(int headers, int users, const std::string& subject);

// Host paths of board files: dir/MWORK/NAME, and dir/MWORK/M0007.EXT.
std::string mwork_path(const std::string& dir, const std::string& name);
std::string conference_path(const std::string& dir, int conference, const std::string& extension);

// Writes the job file dir/<job_name>: "message_file names_file conference_word"
// on one line and the subject on the next. The names file and the message file
// are written separately (write_names, write_text or write_file).
void write_job(const std::string& dir, const std::string& job_name, const std::string& message_file,
               const std::string& names_file, const std::string& conference_word, const std::string& subject);
// One entry per line, as given (normally a "first last" pair).
void write_names(const std::string& path, const std::vector<std::string>& names);
void write_text(const std::string& path, const std::string& text);

// A board with a job ready in dir: conference 1 with its message files and
// messages up to last_message_number, Sysop, the recipients and any others as
// users, and JOB.CFG posting "Hello" under the subject "Meeting" to the
// recipients through NAMES.TXT and MSG.TXT.
void build_job_board(const std::string& dir, const std::vector<std::string>& recipients,
                     std::int32_t last_message_number = 0, const std::vector<std::string>& other_users = {});

std::vector<std::uint8_t> read_file(const std::string& path);  // empty when missing
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool file_exists(const std::string& path);
// Whether the file is there, or comes within ten seconds: a child's note
// that it has come to a known point.
bool appears_within_ten_seconds(const std::string& path);
std::uint32_t fixture_crc32(const std::string& text);

// Views at the layout's offsets, for checks. Each throws std::out_of_range when the
// record lies (partly) outside the given bytes.
struct HeaderView {
    std::string date_time, from_name, to_name, subject;
    std::uint16_t conference_tag, word_120, message_flag;
    std::int32_t text_offset, message_number;
};
HeaderView header_at(const std::vector<std::uint8_t>& ptr_file, int record);  // record from 1

struct IndexView {
    std::uint32_t from_crc, to_crc;
    std::int32_t message_number;
};
IndexView index_at(const std::vector<std::uint8_t>& idx_file, int record);  // record from 1

struct TextBlockView {
    std::uint16_t stored_length, coded;
    std::vector<std::uint8_t> data;
};
TextBlockView text_block_at(const std::vector<std::uint8_t>& txt_file, std::int32_t offset);

std::int32_t conference_last_number(const std::vector<std::uint8_t>& mconf, int conference);
std::uint16_t sysdat1_message_total(const std::vector<std::uint8_t>& sysdat1);
std::uint32_t user_messages_posted(const std::vector<std::uint8_t>& users_dat, int user);
std::int16_t user_messages_for(const std::vector<std::uint8_t>& users_sup, int user, int conference,
                               int conference_count, int file_area_count);

// A temporary directory removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const;
    std::string file(const std::string& name) const;  // path() + "/" + name

private:
    std::string path_;
};

}  // namespace corvale::testing
