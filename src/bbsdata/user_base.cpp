// SPDX-License-Identifier: MIT
#include "bbsdata/user_base.h"

#include <algorithm>
#include <new>

#include "bbsdata/conference_files.h"
#include "bbsdata/record_search.h"
#include "bbsdata/system_files.h"
#include "platform/dos_path.h"

namespace corvale {

namespace {

// Sizes and loads the user tables, finds users by name CRC and keeps their message counters.
// load_user_base has to run first: the conference and file-area counts give the supplement record
// its length, and user_count gives the indexes theirs. After that a CRC goes through find_user to
// a user number, which picks the record in USERS.DAT or USERS.SUP to change under one lock. The
// two supplement tables and the record buffer are shared by every supplement transfer, so they
// hold only the user moved last.
template <typename Entry>
std::unique_ptr<Entry[]> allocate_table(std::size_t entries) {
    std::unique_ptr<Entry[]> table(new (std::nothrow) Entry[entries]());
    if (!table) throw Failure(FailureKind::not_enough_memory);
    return table;
}

}  // namespace

UserBase::UserBase(BoardPlace& place)
    : file_area_file(place, BoardFileId::farea),
      user_file(place, BoardFileId::users_dat),
      supplement_file(place, BoardFileId::users_sup),
      place_(place) {}

void UserBase::open_mwork(BoardFileHandle& file, const char* file_name) {
    BoardPath path;
    place_.format_mwork_path(path, file_name);
    file.open(path);
}

// FAREA.DAT is only counted. Its length is asked of the host. Where that
// cannot be had, an open gives it; a missing file counts no file areas.
std::int32_t UserBase::file_areas_in_board() {
    BoardPath path;
    place_.format_mwork_path(path, "FAREA.DAT");
    if (const auto length = platform::regular_file_length(path.text))
        return decltype(file_area_file)::records_in(length.value());
    if (!file_area_file.open_if_present(path, FileUse::reading)) {
        missing.file_areas = true;
        return 0;
    }
    const std::int32_t records = file_area_file.whole_records_at_open();
    file_area_file.close();
    return records;
}

// USERS.DAT stays open. Where it is missing, USERS.IDX's length tells
// whether the board had users.
std::int32_t UserBase::users_in_board() {
    BoardPath path;
    place_.format_mwork_path(path, "USERS.DAT");
    if (user_file.open_if_present(path)) return user_file.whole_records_at_open();
    missing.users = true;
    place_.format_mwork_path(path, "USERS.IDX");
    if (const auto index_length = platform::regular_file_length(path.text))
        indexed_users_without_user_file = RecordFile<UserIndexEntry>::records_in(index_length.value());
    return 0;
}

bool UserBase::load_index_table(BoardFileId file, UserIndexEntry* table) {
    BoardPath path;
    place_.format_mwork_path(path, board_file_name(file));
    return read_whole_table(place_, path, file, std::span<UserIndexEntry>(table, static_cast<std::size_t>(user_count)));
}

// A missing index finds no one: its table goes.
void UserBase::load_indexes(bool with_alias) {
    if (user_count == 0) return;
    if (!load_index_table(BoardFileId::users_idx, user_index_table.get())) {
        missing.name_index = true;
        user_index_table.reset();
        table_sizes_[3] = 0;
    }
    if (with_alias && !load_index_table(BoardFileId::alias_idx, alias_index_table.get())) {
        missing.alias_index = true;
        alias_index_table.reset();
        table_sizes_[4] = 0;
    }
}

void UserBase::open_supplements() {
    BoardPath path;
    place_.format_mwork_path(path, "USERS.SUP");
    if (supplement_file.open_if_present(path))
        supplement_length = std::max<std::int64_t>(supplement_file.length_at_open(), 0);
    else
        missing.supplements = true;
}

std::int32_t UserBase::supplement_records() const {
    if (supplement_size == 0) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(supplement_length / supplement_size, INT32_MAX));
}

// Depends on conference_count alone: at 10 bytes an entry, 3 conferences take 30 bytes. The same
// figure is the offset of the file-area part within a record.
std::size_t UserBase::conference_part_size() const {
    return std::size_t(conference_count) * UserSupplement::ConferenceEntry::size;
}

std::size_t UserBase::file_area_part_size() const {
    return std::size_t(file_area_count) * UserSupplement::FileAreaEntry::size;
}

// A supplement moves between USERS.SUP and the two tables as one transfer of
// its whole record: the conference part, then the file-area part directly
// behind it. Inside a held region it moves through the region.
void UserBase::transfer_supplement(std::int16_t n, Transfer direction, HeldRegion* held) {
    // With neither conferences nor file areas there is no record to move, and size_table has left
    // the buffer and both tables null.
    if (supplement_size == 0) return;
    std::uint8_t* record = supplement_record_.get();
    // A write gathers the tables into the record first. With 3 conferences and 4 file areas, bytes
    // 0 to 29 come from the first table and 30 to 37 from the second.
    if (direction == Transfer::write) {
        std::copy_n(user_conference_table.get(), conference_part_size(), record);
        std::copy_n(user_file_area_table.get(), file_area_part_size(), record + conference_part_size());
    }
    const std::span<std::uint8_t> bytes(record, static_cast<std::size_t>(supplement_size));
    // The caller's region already covers this record, so the transfer uses that lock and only
    // needs the record's position in the file.
    if (held != nullptr) {
        const std::int32_t position = record_position(n, supplement_size);
        if (direction == Transfer::read)
            held->read(position, bytes);
        else
            held->write(position, bytes);
    } else if (direction == Transfer::read) {
        supplement_file.read(n, bytes);
    } else {
        supplement_file.write(n, bytes);
    }
    // The tables are filled only once the whole record has been read, so both parts come from the
    // same transfer.
    if (direction == Transfer::read) {
        std::copy_n(record, conference_part_size(), user_conference_table.get());
        std::copy_n(record + conference_part_size(), file_area_part_size(), user_file_area_table.get());
    }
}

// A recipient's count is kept where USERS.SUP is there to hold it.
bool UserBase::supplement_of(std::int16_t conference) const {
    return !missing.supplements && conference >= 1 && conference <= conference_count;
}

// One read-modify-write of a user's messages_posted, under one lock on the
// user's record held across both transfers.
void UserBase::raise_messages_posted(std::int16_t user) {
    user_file.update(user, user_record, [&] {
        user_record.set(UserRecord::messages_posted, user_record.get(UserRecord::messages_posted) + 1);
    });
}

// One read-modify-write of a user's messages_for_user in a conference, under
// one lock on the user's whole supplement record held across both transfers.
template <typename Change>
void UserBase::change_messages_for_user(std::int16_t user, std::int16_t conference, Change change) {
    // Callers check conference_in_supplement first, so there is at least one conference entry and
    // supplement_size is not zero here.
    HeldRegion region = supplement_file.hold_record(user, static_cast<std::uint32_t>(supplement_size));
    transfer_supplement(user, Transfer::read, &region);
    std::uint8_t* table = user_conference_table.get();
    // Only one counter changes; for conference 3 it lies at 2 x 10 + 8 = 28. The rest of the
    // record is written back as it was read under the same lock.
    UserSupplement::set_messages_for_user(table, conference,
                                          change(UserSupplement::messages_for_user(table, conference)));
    transfer_supplement(user, Transfer::write, &region);
}

// A table keeps its memory from one load to the next while its size stays.
template <typename Entry>
void UserBase::size_table(std::unique_ptr<Entry[]>& table, std::size_t& size, std::size_t entries) {
    // No entries means a null table, which search_user_index takes as an index that finds nobody.
    if (entries == 0) {
        table.reset();
    } else if (!table || size != entries) {
        // The old table is freed before the new one is allocated, so the two never take memory
        // together. If the allocation fails the table stays null, and the next call allocates
        // again whatever size says.
        table.reset();
        table = allocate_table<Entry>(entries);
    }
    size = entries;
}

// MCONF.DAT stays open for the posting that follows the load.
void UserBase::load_user_base(SystemFiles& system, ConferenceFiles& conferences) {
    close_all();
    missing = {};
    supplement_length = 0;
    indexed_users_without_user_file = 0;
    system.open_sysdat1();
    system.read_sysdat1();
    conferences.open_conference_file();
    const long conference_records = conferences.conference_file.whole_records_at_open();
    const long file_areas = file_areas_in_board();
    if (conference_records > most_conferences)
        throw Failure(FailureKind::too_many_conferences).with_numbers(conference_records, most_conferences);
    const long supplement = conference_records * long{UserSupplement::ConferenceEntry::size} +
                            file_areas * long{UserSupplement::FileAreaEntry::size};
    if (supplement > longest_supplement)
        throw Failure(FailureKind::supplement_too_long).with_numbers(supplement, longest_supplement);

    conference_count = static_cast<std::int16_t>(conference_records);
    file_area_count = static_cast<std::int16_t>(file_areas);
    supplement_size = static_cast<std::int16_t>(supplement);

    size_table(user_conference_table, table_sizes_[0], conference_part_size());
    size_table(user_file_area_table, table_sizes_[1], file_area_part_size());
    size_table(supplement_record_, table_sizes_[2], std::size_t(supplement_size));

    const long users = users_in_board();
    if (users > most_users) throw Failure(FailureKind::too_many_users).with_numbers(users, most_users);
    user_count = static_cast<std::int16_t>(users);
    const bool with_alias = system.sysdat1_record.get(SysDat1Record::alias_index_flag) != 0;
    const auto index_entries = static_cast<std::size_t>(user_count);
    size_table(user_index_table, table_sizes_[3], index_entries);
    size_table(alias_index_table, table_sizes_[4], with_alias ? index_entries : 0);
    load_indexes(with_alias);
    open_supplements();
    refuse_supplement_mismatch();
}

// USERS.SUP's records are sized by MCONF.DAT's and FAREA.DAT's counts. A
// length those do not fit means one of them no longer matches the layout
// USERS.SUP was written in, and every record past the first would be read
// and written in the middle of other users' records. Without a whole record
// for every user the run would end only once a copy is half posted. Both
// are refused before anything is written.
void UserBase::refuse_supplement_mismatch() const {
    if (supplement_size == 0 || missing.supplements) return;
    const std::int32_t records = supplement_records();
    if (records < user_count)
        throw Failure(FailureKind::supplement_too_short).with_numbers(records, supplement_size, user_count);
    if (supplement_length % supplement_size != 0)
        throw Failure(FailureKind::supplement_not_whole)
            .with_numbers(static_cast<long>(supplement_length), supplement_size);
}

// The counts keep their values, but with both indexes null find_user returns -1 for any CRC. A
// later load allocates afresh because size_table tests for null as well as for size.
void UserBase::release_user_base() {
    close_all();
    for (auto* table : {&user_conference_table, &user_file_area_table, &supplement_record_}) table->reset();
    user_index_table.reset();
    alias_index_table.reset();
}

void UserBase::close_all() {
    for (BoardFileHandle* file : std::initializer_list<BoardFileHandle*>{&file_area_file, &user_file, &supplement_file})
        file->close();
}

// CRCs are compared unsigned.
std::int16_t UserBase::search_user_index(const UserIndexEntry* table, std::uint32_t crc) const {
    if (table == nullptr) return -1;
    // The search numbers entries from 1, hence n - 1, and relies on the table being sorted by CRC.
    const RecordSearchEnd end =
        search_records(user_count, crc, [&](int n) { return table[n - 1].get(UserIndexEntry::name_crc); });
    if (end.found == -1) return -1;
    // The entry's place in the index is not the user number; that is stored in the entry. With 500
    // users, a stored 0 or 501 gives -1, so it never selects a record.
    const std::int16_t user = table[end.found - 1].get(UserIndexEntry::user_number);
    return user >= 1 && user <= user_count ? user : std::int16_t{-1};
}

// An entry in the name index with an unusable user number also leads on to the alias index.
std::int16_t UserBase::find_user(std::uint32_t crc) const {
    const std::int16_t user = search_user_index(user_index_table.get(), crc);
    if (user != -1) return user;
    return search_user_index(alias_index_table.get(), crc);
}

void UserBase::count_message_for_users(std::uint32_t sender_crc, std::uint32_t recipient_crc, std::int16_t conference) {
    const std::int16_t sender = find_user(sender_crc);
    if (sender != -1) raise_messages_posted(sender);
    const std::int16_t recipient = find_user(recipient_crc);
    if (recipient != -1 && supplement_of(conference))
        change_messages_for_user(recipient, conference,
                                 [](std::int16_t count) { return static_cast<std::int16_t>(count + 1); });
}

void UserBase::adjust_messages_for_user(std::uint32_t crc, std::int16_t conference, std::int16_t amount) {
    const std::int16_t user = find_user(crc);
    if (user == -1 || !supplement_of(conference)) return;
    change_messages_for_user(user, conference, [amount](std::int16_t count) {
        const long sum = long{count} + amount;
        return static_cast<std::int16_t>(std::clamp<long>(sum, 0, INT16_MAX));
    });
}

void UserBase::open_user_file() { open_mwork(user_file, "USERS.DAT"); }
void UserBase::read_user(std::int16_t n) { user_file.read(n, user_record); }
void UserBase::write_user(std::int16_t n) { user_file.write(n, user_record); }
std::int16_t UserBase::count_users() const { return user_file.count(); }

void UserBase::open_supplement_file() { open_mwork(supplement_file, "USERS.SUP"); }
void UserBase::read_supplement(std::int16_t n) { transfer_supplement(n, Transfer::read); }
// Writes whatever the two tables hold, so they must already hold user n's entries.
void UserBase::write_supplement(std::int16_t n) { transfer_supplement(n, Transfer::write); }

void UserBase::open_file_area_file() { open_mwork(file_area_file, "FAREA.DAT"); }
void UserBase::read_file_area(std::int16_t n) { file_area_file.read(n, file_area_record); }
void UserBase::write_file_area(std::int16_t n) { file_area_file.write(n, file_area_record); }
std::int16_t UserBase::count_file_areas() const { return file_area_file.count(); }

}  // namespace corvale
