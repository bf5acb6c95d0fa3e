// SPDX-License-Identifier: MIT
#include "bbsdata/user_base.h"

#include <algorithm>
#include <new>

#include "bbsdata/board_messages.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/system_files.h"
#include "platform/dos_path.h"
#include "platform/fatal.h"

namespace corvale {

namespace {

constexpr long most_users = 10922;          // user_count x 6 within 16 bits
constexpr long most_conferences = 6553;     // conference_count x 10 within 16 bits
constexpr long longest_supplement = 32767;  // a signed 16-bit record size

std::unique_ptr<std::uint8_t[]> allocate_table(std::size_t bytes) {
    std::unique_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[bytes]());
    if (!table) fatal("%s", board_messages::not_enough_memory);
    return table;
}

}  // namespace

// USERS.SUP's records are supplement_size bytes, moved by read_supplement and
// write_supplement; the record size given here is never used.
UserBase::UserBase(BoardPlace& place)
    : file_area_file(place, "FAREA.DAT", FileAreaRecord::size),
      user_file(place, "USERS.DAT", UserRecord::size),
      supplement_file(place, "USERS.SUP", 1),
      place_(place) {}

void UserBase::open_mwork(RecordFile& file, const char* file_name) {
    BoardPath path;
    place_.format_mwork_path(path, file_name);
    file.open(path);
}

// Whole records of a file that is only counted: its length asked of the
// host, or where that cannot be had (it is missing, for one) of an open that
// creates it.
std::int32_t UserBase::records_in(RecordFile& file, const char* file_name) {
    BoardPath path;
    place_.format_mwork_path(path, file_name);
    std::int64_t length = 0;
    if (platform::regular_file_length(path.text, length))
        return static_cast<std::int32_t>(std::min<std::int64_t>(length / file.record_size(), INT32_MAX));
    file.open(path, 0, FileUse::reading);
    const std::int32_t records = file.whole_records_at_open();
    file.close();
    return records;
}

void UserBase::load_index_table(const char* file_name, std::uint8_t* table) {
    BoardPath path;
    place_.format_mwork_path(path, file_name);
    read_whole_table(place_, path, file_name, table, UserIndexEntry::size, static_cast<std::uint16_t>(user_count));
}

std::size_t UserBase::conference_part_size() const {
    return std::size_t(conference_count) * UserSupplement::ConferenceEntry::size;
}

std::size_t UserBase::file_area_part_size() const {
    return std::size_t(file_area_count) * UserSupplement::FileAreaEntry::size;
}

// A supplement moves between USERS.SUP and the two tables as one transfer of
// its whole record: the conference part, then the file-area part directly
// behind it.
void UserBase::transfer_supplement(std::int16_t n, Transfer direction) {
    if (supplement_size == 0) return;
    std::uint8_t* record = supplement_record_.get();
    if (direction == Transfer::write) {
        std::copy_n(user_conference_table.get(), conference_part_size(), record);
        std::copy_n(user_file_area_table.get(), file_area_part_size(), record + conference_part_size());
    }
    supplement_file.attempts(direction, [&](Stream* stream, bool lock) {
        return transfer_at(stream, record_position(n, supplement_size), direction, record,
                           static_cast<std::uint16_t>(supplement_size), lock, supplement_file.wait_budget());
    });
    if (direction == Transfer::read) {
        std::copy_n(record, conference_part_size(), user_conference_table.get());
        std::copy_n(record + conference_part_size(), file_area_part_size(), user_file_area_table.get());
    }
}

bool UserBase::conference_in_supplement(std::int16_t conference) const {
    return conference >= 1 && conference <= conference_count;
}

// One read-modify-write of a user's messages_posted, under one lock on the
// user's record held across both transfers.
void UserBase::raise_messages_posted(std::int16_t user) {
    user_file.update_record(user, user_record.data(), [&] {
        user_record.set(UserRecord::messages_posted, user_record.get(UserRecord::messages_posted) + 1);
    });
}

// One read-modify-write of a user's messages_for_user in a conference, under
// one lock on the user's whole supplement record held across both transfers.
template <typename Change>
void UserBase::change_messages_for_user(std::int16_t user, std::int16_t conference, Change change) {
    const HeldRegion region =
        supplement_file.hold(record_position(user, supplement_size), static_cast<std::uint32_t>(supplement_size));
    transfer_supplement(user, Transfer::read);
    std::uint8_t* table = user_conference_table.get();
    UserSupplement::set_messages_for_user(table, conference,
                                          change(UserSupplement::messages_for_user(table, conference)));
    transfer_supplement(user, Transfer::write);
}

// A table keeps its memory from one load to the next while its size stays.
void UserBase::size_table(std::unique_ptr<std::uint8_t[]>& table, std::size_t& size, std::size_t bytes) {
    if (bytes == 0) {
        table.reset();
    } else if (!table || size != bytes) {
        table.reset();
        table = allocate_table(bytes);
    }
    size = bytes;
}

// MCONF.DAT stays open for the posting that follows the load.
void UserBase::load_user_base(SystemFiles& system, ConferenceFiles& conferences) {
    close_all();
    system.open_sysdat1();
    system.read_sysdat1();
    conferences.open_conference_file();
    const long conference_records = conferences.conference_file.whole_records_at_open();
    const long file_areas = records_in(file_area_file, "FAREA.DAT");
    if (conference_records > most_conferences) fatal(board_messages::too_many_conferences, conference_records);
    const long supplement = conference_records * 10 + file_areas * 2;
    if (supplement > longest_supplement) fatal(board_messages::supplement_too_long, supplement);

    conference_count = static_cast<std::int16_t>(conference_records);
    file_area_count = static_cast<std::int16_t>(file_areas);
    supplement_size = static_cast<std::int16_t>(supplement);

    size_table(user_conference_table, table_sizes_[0], conference_part_size());
    size_table(user_file_area_table, table_sizes_[1], file_area_part_size());
    size_table(supplement_record_, table_sizes_[2], std::size_t(supplement_size));

    open_user_file();
    const long users = user_file.whole_records_at_open();
    if (users > most_users) fatal(board_messages::too_many_users, users);
    user_count = static_cast<std::int16_t>(users);
    const bool with_alias = system.sysdat1_record.get(SysDat1Record::alias_index_flag) != 0;
    const std::size_t index_bytes = std::size_t(user_count) * UserIndexEntry::size;
    size_table(user_index_table, table_sizes_[3], index_bytes);
    size_table(alias_index_table, table_sizes_[4], with_alias ? index_bytes : 0);
    if (user_count != 0) {
        load_index_table("USERS.IDX", user_index_table.get());
        if (with_alias) load_index_table("ALIAS.IDX", alias_index_table.get());
    }
    open_supplement_file();
    refuse_short_supplement_file();
}

// A USERS.SUP without a whole record for every user would end the run only
// once a copy is half posted; it is refused before anything is written.
void UserBase::refuse_short_supplement_file() {
    if (supplement_size == 0) return;
    const std::int64_t length = supplement_file.stream()->length_at_open();
    const long records = length < 0 ? 0 : static_cast<long>(length / supplement_size);
    if (records < user_count)
        fatal(board_messages::supplement_too_short, records, long{supplement_size}, long{user_count});
}

void UserBase::release_user_base() {
    close_all();
    for (auto* table :
         {&user_conference_table, &user_file_area_table, &supplement_record_, &user_index_table, &alias_index_table})
        table->reset();
}

void UserBase::close_all() {
    for (RecordFile* file : {&file_area_file, &user_file, &supplement_file}) file->close();
}

std::int16_t UserBase::search_user_index(const std::uint8_t* table, std::uint32_t crc) const {
    if (table == nullptr) return -1;
    int low = 1;
    int high = user_count;
    while (high >= low) {
        const int mid = (low + high) / 2;
        const std::uint8_t* entry = table + std::size_t(mid - 1) * UserIndexEntry::size;
        const std::uint32_t entry_crc = UserIndexEntry::get(entry, UserIndexEntry::name_crc);
        if (entry_crc <= crc)
            low = mid + 1;
        else
            high = mid - 1;
        if (entry_crc == crc) {
            const std::int16_t user = UserIndexEntry::get(entry, UserIndexEntry::user_number);
            return user >= 1 && user <= user_count ? user : std::int16_t{-1};
        }
    }
    return -1;
}

std::int16_t UserBase::find_user(std::uint32_t crc) const {
    const std::int16_t user = search_user_index(user_index_table.get(), crc);
    if (user != -1) return user;
    return search_user_index(alias_index_table.get(), crc);
}

void UserBase::count_message_for_users(std::uint32_t sender_crc, std::uint32_t recipient_crc, std::int16_t conference) {
    const std::int16_t sender = find_user(sender_crc);
    if (sender != -1) raise_messages_posted(sender);
    const std::int16_t recipient = find_user(recipient_crc);
    if (recipient != -1 && conference_in_supplement(conference))
        change_messages_for_user(recipient, conference,
                                 [](std::int16_t count) { return static_cast<std::int16_t>(count + 1); });
}

void UserBase::adjust_messages_for_user(std::uint32_t crc, std::int16_t conference, std::int16_t amount) {
    const std::int16_t user = find_user(crc);
    if (user == -1 || !conference_in_supplement(conference)) return;
    change_messages_for_user(user, conference, [amount](std::int16_t count) {
        const long sum = long{count} + amount;
        return static_cast<std::int16_t>(sum < 0 ? 0 : sum > 32767 ? 32767 : sum);
    });
}

void UserBase::open_user_file() { open_mwork(user_file, "USERS.DAT"); }
void UserBase::read_user(std::int16_t n) { user_file.read_record(n, user_record.data()); }
void UserBase::write_user(std::int16_t n) { user_file.write_record(n, user_record.data()); }
std::int16_t UserBase::count_users() const { return user_file.count(); }

void UserBase::open_supplement_file() { open_mwork(supplement_file, "USERS.SUP"); }
void UserBase::read_supplement(std::int16_t n) { transfer_supplement(n, Transfer::read); }
void UserBase::write_supplement(std::int16_t n) { transfer_supplement(n, Transfer::write); }

void UserBase::open_file_area_file() { open_mwork(file_area_file, "FAREA.DAT"); }
void UserBase::read_file_area(std::int16_t n) { file_area_file.read_record(n, file_area_record.data()); }
void UserBase::write_file_area(std::int16_t n) { file_area_file.write_record(n, file_area_record.data()); }
std::int16_t UserBase::count_file_areas() const { return file_area_file.count(); }

}  // namespace corvale
