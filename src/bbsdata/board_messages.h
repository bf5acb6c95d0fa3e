// SPDX-License-Identifier: MIT
// Every text the board-file floor reports through the fatal reporter.
#pragma once

namespace corvale::board_messages {

// Formats that take the file's name as it stands in the messages
// ("SYSDAT1.DAT", "Conference PTR file", ...).
inline constexpr char unable_to_open[] = "Unable to open: %s";
inline constexpr char disk_read_error[] = "Disk read error: %s";
inline constexpr char disk_write_error[] = "Disk write error: %s";

// A record another node kept locked through the whole one-minute retry while
// this program waited to hold it across a read and a write.
inline constexpr char record_locked[] = "Record locked by another node for over a minute: %s";

inline constexpr char not_enough_memory[] = "Not enough memory!";

// Refusals of what does not fit the board's 16-bit and fixed-size fields.
inline constexpr char path_too_long[] = "Path longer than 81 characters: %s";
inline constexpr char main_dir_too_long[] = "Main directory in SYSDAT2.DAT is longer than 80 characters";
inline constexpr char too_many_users[] = "Too many users in USERS.DAT: %ld, at most 10922";
inline constexpr char too_many_conferences[] = "Too many conferences in MCONF.DAT: %ld, at most 6553";
inline constexpr char supplement_too_long[] = "User supplement records of %ld bytes are longer than 32767 bytes";
inline constexpr char header_file_full[] = "Conference PTR file holds 32767 messages and takes no more";
// Text offsets and region-lock positions are signed 32-bit.
inline constexpr char text_file_full[] = "Conference TXT file is full: no text can be stored past 2147483647 bytes";
inline constexpr char message_numbers_used_up[] =
    "MCONF.DAT: the conference's last message number is 2147483647 and takes no more";
inline constexpr char supplement_too_short[] =
    "USERS.SUP holds %ld records of %ld bytes for the %ld users of USERS.DAT";

}  // namespace corvale::board_messages
