// SPDX-License-Identifier: MIT
// The user base: USERS.DAT and USERS.SUP (one record per user), the sorted
// name indexes USERS.IDX and ALIAS.IDX, and FAREA.DAT, which only sizes the
// supplement records. Users are found by the CRC-32 of their name or alias.
#pragma once

#include <cstdint>
#include <memory>

#include "bbsdata/record_file.h"
#include "bbsdata/user_records.h"

namespace corvale {

class ConferenceFiles;
class SystemFiles;

// The user files a load found missing. None of them is created: a missing
// file holds no record to raise, and an empty one made in its place would
// hide the loss from the board and from the next run.
struct MissingUserFiles {
    bool file_areas = false;   // FAREA.DAT: the supplement is taken to hold no file areas
    bool users = false;        // USERS.DAT: no user is counted, none found
    bool supplements = false;  // USERS.SUP: no recipient's count is raised
    bool name_index = false;   // USERS.IDX, beside users: no one is found by name
    bool alias_index = false;  // ALIAS.IDX, where the board keeps one, beside users
};

class UserBase {
public:
    explicit UserBase(BoardPlace& place);

    RecordFile<FileAreaRecord> file_area_file;  // FAREA.DAT
    RecordFile<UserRecord> user_file;           // USERS.DAT
    SizedRecordFile supplement_file;            // USERS.SUP

    UserRecord user_record;
    FileAreaRecord file_area_record;

    // Set by load_user_base.
    std::int16_t conference_count = 0;
    std::int16_t file_area_count = 0;
    std::int16_t user_count = 0;
    std::int16_t supplement_size = 0;

    // What the load found of the user files beside the counts: the files
    // missing, USERS.SUP's length (0 when missing), and where USERS.DAT is
    // missing, the entries USERS.IDX holds, which tell that the board has
    // users all the same.
    MissingUserFiles missing;
    std::int64_t supplement_length = 0;
    std::int32_t indexed_users_without_user_file = 0;

    // Whole supplement_size records in USERS.SUP.
    std::int32_t supplement_records() const;

    // The current user's supplement, in its two parts, and the loaded indexes.
    std::unique_ptr<std::uint8_t[]> user_conference_table;
    std::unique_ptr<std::uint8_t[]> user_file_area_table;
    std::unique_ptr<UserIndexEntry[]> user_index_table;
    std::unique_ptr<UserIndexEntry[]> alias_index_table;

    // Reads SYSDAT1.DAT, counts the conferences and file areas, loads the
    // indexes and leaves MCONF.DAT, USERS.DAT and USERS.SUP open. Counts past
    // the 16-bit limits are refused, and so is a USERS.SUP whose length does
    // not fit its record size and users. A missing user file is noted in
    // missing, not created.
    void load_user_base(SystemFiles& system, ConferenceFiles& conferences);
    // Closes the user files and releases the tables.
    void release_user_base();

    // The user number that table (user_count entries) holds for crc, or -1.
    // An entry whose user number lies outside 1 to user_count does not count.
    std::int16_t search_user_index(const UserIndexEntry* table, std::uint32_t crc) const;
    // USERS.IDX first, then ALIAS.IDX where the board keeps one; -1 for none.
    std::int16_t find_user(std::uint32_t crc) const;

    // The sender's messages_posted and the recipient's messages_for_user in
    // the conference go up by one, each only when the user is found.
    void count_message_for_users(std::uint32_t sender_crc, std::uint32_t recipient_crc, std::int16_t conference);
    // messages_for_user changes by amount, kept within 0 to 32,767.
    void adjust_messages_for_user(std::uint32_t crc, std::int16_t conference, std::int16_t amount);

    void open_user_file();
    void read_user(std::int16_t n);
    void write_user(std::int16_t n);
    std::int16_t count_users() const;

    void open_supplement_file();
    void read_supplement(std::int16_t n);
    void write_supplement(std::int16_t n);

    void open_file_area_file();
    void read_file_area(std::int16_t n);
    void write_file_area(std::int16_t n);
    std::int16_t count_file_areas() const;

    void close_all();

private:
    void open_mwork(BoardFileHandle& file, const char* file_name);
    std::int32_t file_areas_in_board();
    bool load_index_table(BoardFileId file, UserIndexEntry* table);
    std::int32_t users_in_board();
    void load_indexes(bool with_alias);
    void open_supplements();
    void refuse_supplement_mismatch() const;
    std::size_t conference_part_size() const;
    std::size_t file_area_part_size() const;
    void transfer_supplement(std::int16_t n, Transfer direction, HeldRegion* held = nullptr);
    template <typename Entry>
    void size_table(std::unique_ptr<Entry[]>& table, std::size_t& size, std::size_t entries);
    bool supplement_of(std::int16_t conference) const;
    void raise_messages_posted(std::int16_t user);
    template <typename Change>
    void change_messages_for_user(std::int16_t user, std::int16_t conference, Change change);

    BoardPlace& place_;
    // A supplement record as USERS.SUP holds it, moved in one transfer.
    std::unique_ptr<std::uint8_t[]> supplement_record_;
    std::size_t table_sizes_[5] = {};
};

}  // namespace corvale
