// SPDX-License-Identifier: MIT
// What kestr-check warns of beyond what would fail: texts that will not be
// stored as the sysop may expect, and a names file that looks wrong.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/job.h"
#include "run/message_text.h"

namespace corvale {

class UserBase;

// "1 line", "2 lines".
std::string counted(std::size_t count, const char* singular, const char* plural);

// The job's files as text input reads them (carriage returns dropped, up to
// a Ctrl-Z), and the job file's first bytes.
struct JobTexts {
    std::string job_start;
    std::string message;
    std::string names;
};

// Prints a "warning: " line on standard output for each: UTF-8 in a text
// read without --utf8, a byte-order mark, an empty subject, message lines or
// bytes that will be left out, a names file whose pairing looks shifted.
// stored is the message as it will be stored. Returns the number of
// warnings.
int warn_about_job(const JobSpec& job, const JobTexts& texts, const MessageText& stored, bool utf8);

// Prints a warning for each recipient listed more than once (names as the
// headers will store them); returns the number of warnings.
int warn_about_repeats(const std::vector<std::string>& stored_names, const std::vector<std::string>& shown_names);

// User names one or two edits away from name (a letter changed, added,
// dropped or two swapped; or the two words swapped) that the loaded user
// base holds: the board keeps only the CRCs of its names, so candidates are
// tried against its indexes.
std::vector<std::string> closest_user_names(const UserBase& users, const std::string& name, bool two_edits);

}  // namespace corvale
