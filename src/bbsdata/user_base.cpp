#include "bbsdata/user_base.h"

#include <new>

#include "bbsdata/board_messages.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/system_files.h"
#include "platform/console.h"
#include "platform/fatal.h"

namespace corvale {

RecordFile file_area_file{"FAREA.DAT", "FAREA.DAT", false, FileAreaRecord::size};
RecordFile user_file{"USERS.DAT", "USERS.DAT", false, UserRecord::size};
// Its records are supplement_size bytes, moved by read_supplement and
// write_supplement; the size given here is never used.
RecordFile supplement_file{"USERS.SUP", "USERS.SUP", false, 1};

UserRecord user_record;
FileAreaRecord file_area_record;

std::int16_t conference_count = 0;
std::int16_t file_area_count = 0;
std::int16_t user_count = 0;
std::int16_t supplement_size = 0;

std::unique_ptr<std::uint8_t[]> user_conference_table;
std::unique_ptr<std::uint8_t[]> user_file_area_table;
std::unique_ptr<std::uint8_t[]> user_index_table;
std::unique_ptr<std::uint8_t[]> alias_index_table;

namespace {

constexpr long most_users = 10922;            // user_count x 6 within 16 bits
constexpr long most_conferences = 6553;       // conference_count x 10 within 16 bits
constexpr long longest_supplement = 32767;    // a signed 16-bit record size

bool release_registered = false;

std::unique_ptr<std::uint8_t[]> allocate_table(std::size_t bytes) {
    std::unique_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[bytes]());
    if (!table) fatal("%s", board_messages::not_enough_memory);
    return table;
}

void release_tables() {
    user_conference_table.reset();
    user_file_area_table.reset();
    user_index_table.reset();
    alias_index_table.reset();
}

// Whole records of a file that is opened only to be counted.
std::int32_t records_in(RecordFile& file) {
    file.open();
    const std::int32_t records = file.whole_records();
    file.close();
    return records;
}

void load_index_table(const char* file_name, std::unique_ptr<std::uint8_t[]>& table) {
    BoardPath path;
    format_mwork_path(path, file_name);
    read_whole_table(path.text, file_name, table.get(), UserIndexEntry::size,
                     static_cast<std::uint16_t>(user_count));
}

// Moves user n's supplement between USERS.SUP and the two tables at the
// stream's position: the conference part, then the file-area part directly
// behind it.
bool move_supplement(Stream* stream, Transfer direction, Locking locking) {
    auto move = [&](std::uint8_t* table, std::uint16_t entry_size, std::int16_t entries) {
        if (entries == 0) return true;
        const auto count = static_cast<std::uint16_t>(entries);
        if (locking == Locking::held_by_caller) {
            const std::size_t bytes = std::size_t{entry_size} * count;
            return (direction == Transfer::read ? stream->read(table, bytes) : stream->write(table, bytes)) == bytes;
        }
        const std::uint16_t moved = direction == Transfer::read ? locked_read(table, entry_size, count, stream)
                                                                : locked_write(table, entry_size, count, stream);
        return moved == count;
    };
    return move(user_conference_table.get(), UserSupplement::conference_entry_size, conference_count) &&
           move(user_file_area_table.get(), UserSupplement::file_area_entry_size, file_area_count);
}

void transfer_supplement(std::int16_t n, Transfer direction) {
    supplement_file.attempts(direction, [&](Stream* stream) {
        return stream->seek(record_position(n, supplement_size), platform::SeekFrom::start) &&
               move_supplement(stream, direction, Locking::own_lock);
    });
}

void transfer_held_supplement(HeldRegion& region, std::int16_t n, Transfer direction) {
    region.attempts(direction, supplement_file.name(), [&](Stream* stream, Locking locking) {
        return stream->seek(record_position(n, supplement_size), platform::SeekFrom::start) &&
               move_supplement(stream, direction, locking);
    });
}

bool conference_in_supplement(std::int16_t conference) {
    return conference >= 1 && conference <= conference_count;
}

// One read-modify-write of a user's messages_posted, under one lock on the
// user's record held across both transfers.
void raise_messages_posted(std::int16_t user) {
    user_file.update_record(user, user_record.data(),
                            [] { user_record.set_messages_posted(user_record.messages_posted() + 1); });
}

// One read-modify-write of a user's messages_for_user in a conference, under
// one lock on the user's whole supplement record held across both transfers.
template <typename Change>
void change_messages_for_user(std::int16_t user, std::int16_t conference, Change change) {
    HeldRegion region;
    supplement_file.hold(region, record_position(user, supplement_size),
                         static_cast<std::uint32_t>(supplement_size));
    transfer_held_supplement(region, user, Transfer::read);
    std::uint8_t* table = user_conference_table.get();
    UserSupplement::set_messages_for_user(table, conference,
                                          change(UserSupplement::messages_for_user(table, conference)));
    widen_counter_window();
    transfer_held_supplement(region, user, Transfer::write);
}

}  // namespace

void load_user_base() {
    detect_share();
    read_sysdat1();
    const long conferences = records_in(conference_file);
    const long file_areas = records_in(file_area_file);
    if (conferences > most_conferences) fatal(board_messages::too_many_conferences, conferences);
    const long supplement = conferences * 10 + file_areas * 2;
    if (supplement > longest_supplement) fatal(board_messages::supplement_too_long, supplement);

    conference_count = static_cast<std::int16_t>(conferences);
    file_area_count = static_cast<std::int16_t>(file_areas);
    supplement_size = static_cast<std::int16_t>(supplement);

    release_tables();
    if (conference_count != 0)
        user_conference_table = allocate_table(std::size_t(conference_count) * UserSupplement::conference_entry_size);
    if (file_area_count != 0)
        user_file_area_table = allocate_table(std::size_t(file_area_count) * UserSupplement::file_area_entry_size);

    open_user_file();
    const long users = user_file.whole_records();
    if (users > most_users) fatal(board_messages::too_many_users, users);
    user_count = static_cast<std::int16_t>(users);
    if (user_count != 0) {
        const bool with_alias = sysdat1_record.alias_index_flag() != 0;
        user_index_table = allocate_table(std::size_t(user_count) * UserIndexEntry::size);
        if (with_alias) alias_index_table = allocate_table(std::size_t(user_count) * UserIndexEntry::size);
        load_index_table("USERS.IDX", user_index_table);
        if (with_alias) load_index_table("ALIAS.IDX", alias_index_table);
    }
    open_supplement_file();

    if (!release_registered) {
        platform::register_exit_handler(release_user_base);
        release_registered = true;
    }
}

void release_user_base() {
    close_board_files();
    release_tables();
}

std::int16_t search_user_index(const std::uint8_t* table, std::uint32_t crc) {
    if (table == nullptr) return -1;
    int low = 1;
    int high = user_count;
    while (high >= low) {
        const int mid = (low + high) / 2;
        const std::uint8_t* entry = table + std::size_t(mid - 1) * UserIndexEntry::size;
        const std::uint32_t entry_crc = UserIndexEntry::name_crc(entry);
        if (entry_crc <= crc)
            low = mid + 1;
        else
            high = mid - 1;
        if (entry_crc == crc) {
            const std::int16_t user = UserIndexEntry::user_number(entry);
            return user >= 1 && user <= user_count ? user : std::int16_t{-1};
        }
    }
    return -1;
}

std::int16_t find_user(std::uint32_t crc) {
    const std::int16_t user = search_user_index(user_index_table.get(), crc);
    if (user != -1) return user;
    return search_user_index(alias_index_table.get(), crc);
}

void count_message_for_users(std::uint32_t sender_crc, std::uint32_t recipient_crc, std::int16_t conference) {
    const std::int16_t sender = find_user(sender_crc);
    if (sender != -1) raise_messages_posted(sender);
    const std::int16_t recipient = find_user(recipient_crc);
    if (recipient != -1 && conference_in_supplement(conference))
        change_messages_for_user(recipient, conference, [](std::int16_t count) {
            return static_cast<std::int16_t>(count + 1);
        });
}

void adjust_messages_for_user(std::uint32_t crc, std::int16_t conference, std::int16_t amount) {
    const std::int16_t user = find_user(crc);
    if (user == -1 || !conference_in_supplement(conference)) return;
    change_messages_for_user(user, conference, [amount](std::int16_t count) {
        const long sum = long{count} + amount;
        return static_cast<std::int16_t>(sum < 0 ? 0 : sum > 32767 ? 32767 : sum);
    });
}

void open_user_file() { user_file.open(); }
void read_user(std::int16_t n) { user_file.read_record(n, user_record.data()); }
void write_user(std::int16_t n) { user_file.write_record(n, user_record.data()); }
std::int16_t count_users() { return user_file.count(); }

void open_supplement_file() { supplement_file.open(); }
void read_supplement(std::int16_t n) { transfer_supplement(n, Transfer::read); }
void write_supplement(std::int16_t n) { transfer_supplement(n, Transfer::write); }

void open_file_area_file() { file_area_file.open(); }
void read_file_area(std::int16_t n) { file_area_file.read_record(n, file_area_record.data()); }
void write_file_area(std::int16_t n) { file_area_file.write_record(n, file_area_record.data()); }
std::int16_t count_file_areas() { return file_area_file.count(); }

}  // namespace corvale
