// SPDX-License-Identifier: MIT
// Every text the posting run itself prints, in one place.
#pragma once

namespace corvale::messages {

// Start.
inline constexpr char banner[] = "\n\tCorvale 1.0               From Tessaline";
inline constexpr char reading_files[] = "\n\n\n\tReading files.....\n";
inline constexpr char usage[] =
    "\n Error opening Cfg file!"
    "\n Corvale must be used in the following mannor"
    "\n\n KESTR KESTR.CFG"
    "\n\n All files must be in your main TriBBS directory";

// Job file and names file. The formats take the file name, then (for the
// word refusal) the word.
inline constexpr char job_file_name_too_long[] = "\nERROR The job file name is longer than 81 characters: %s\n";
inline constexpr char job_file_unopenable[] = "ERROR Opening %s";
inline constexpr char job_word_too_long[] = "\nERROR Reading %s: the word %s is longer than 19 characters\n";
inline constexpr char job_summary[] = "\n Message: %s\n List of Names: %s\n Conference number: %d\n Subject: %s\n";
inline constexpr char names_file_unopenable[] = "\nError opening -%s-\n";
inline constexpr char too_many_recipients[] = "\nError reading -%s-: more than 81 names, nothing was posted\n";

// One copy. (A failed allocation reports the board floor's "Not enough
// memory!", the one text for it.)
inline constexpr char invalid_conference[] = "Invalid conference number!\n";
inline constexpr char message_file_unopenable[] = "Unable to open: %s\n";
inline constexpr char message_sent[] = "\nMessage Send to %s\n";

// Standard error.
inline constexpr char no_region_locks[] =
    "kestr: the file system of %s takes no byte-range locks: posting goes on unlocked, as under DOS "
    "without SHARE, and no other node may post or change the board meanwhile\n";

}  // namespace corvale::messages
