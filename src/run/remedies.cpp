// SPDX-License-Identifier: MIT
#include "run/remedies.h"

#include <cstring>
#include <string_view>

#include "bbsdata/board.h"
#include "platform/dos_path.h"
#include "run/board_facts.h"

namespace corvale {
namespace {

using std::string;
using std::string_view;

// The message without the line breaks around it.
string_view trimmed(const char* message) {
    string_view text = message;
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

string working_directory_text() {
    const string directory = platform::working_directory();
    return directory.empty() ? string("the working directory") : "the working directory, " + directory;
}

// Where a board path leads on this host, and which variable maps its drive.
string where_board_path_leads(const string& dos_path) {
    if (dos_path.empty()) return "its path is not known";
    string host;
    string variable;
    string value;
    const bool drive = platform::drive_variable(dos_path.c_str(), variable, value);
    if (platform::resolve_dos_path(dos_path.c_str(), platform::PathIntent::create, host)) {
        string text = dos_path + " is the host path " + host;
        if (drive)
            text += value.empty() ? " (drive " + dos_path.substr(0, 2) + " found from the working directory; " +
                                        variable + " would map it)"
                                  : " (" + variable + "=" + value + ")";
        return text + ": check that it exists and that this user may read and write it";
    }
    if (!drive) return dos_path + " leads to no host directory: check the main directory in SYSDAT2.DAT";
    if (!value.empty())
        return dos_path + " leads to no host directory under " + variable + "=" + value +
               ": set it to the host directory that stands for " + dos_path.substr(0, 3);
    return dos_path + " leads to no host directory: set " + variable + " to the host directory that stands for " +
           dos_path.substr(0, 3) + ", or run in the board's main directory under that tree";
}

// The board files whose open failure names the file itself.
string board_file_path(string_view name, int job_conference, const Board& board) {
    if (name == "SYSDAT1.DAT") return sysdat1_dos_path(board);
    for (const char* file : {"MCONF.DAT", "FAREA.DAT", "USERS.DAT", "USERS.SUP", "USERS.IDX", "ALIAS.IDX"})
        if (name == file) return mwork_dos_path(board, file);
    for (const char* extension : {"PTR", "IDX", "TXT"})
        if (name == string("Conference ") + extension + " file")
            return job_conference > 0 ? conference_dos_path(board, job_conference, extension) : string();
    return "-";  // not a board file: the message file
}

string unable_to_open(string_view name, int job_conference, const Board& board) {
    if (name == "SYSDAT2.DAT")
        return "Run kestr in the board's main directory, where SYSDAT2.DAT is; it was looked for in " +
               working_directory_text() + ".";
    const string path = board_file_path(name, job_conference, board);
    if (path == "-")
        return "The message file named in the job is opened as named, relative to " + working_directory_text() +
               " (the message shows its name in upper case): check the job's first word and that the file is there.";
    string text = string(name) + " is found from the main directory in SYSDAT2.DAT: " + where_board_path_leads(path);
    if (name != "SYSDAT1.DAT") text += " (kestr creates a missing board file, so its directory must be writable)";
    return text + ".";
}

string disk_error(string_view name) {
    if (name == "USERS.IDX" || name == "ALIAS.IDX")
        return string(name) +
               " holds fewer entries than USERS.DAT has users, or cannot be read: rebuild the board's "
               "user indexes with its maintenance program, then run the job again.";
    if (name == "SYSDAT1.DAT" || name == "SYSDAT2.DAT")
        return string(name) + " is shorter than its 256-byte record or cannot be read: restore it from a backup.";
    return "Check the disk (free space, errors) and " + string(name) +
           "'s permissions; then run the job again for the names not yet posted.";
}

string invalid_conference(int job_conference, const Board& board) {
    const int count = board.users.conference_count;
    const string asked = "The job asks for conference " + std::to_string(job_conference) + "; ";
    if (count < 1) return asked + "this board has no conferences (MCONF.DAT is empty).";
    return asked + "this board has conferences 1 to " + std::to_string(count) +
           " (MCONF.DAT): correct the job file's third word.";
}

bool starts(string_view text, string_view start, string_view& rest) {
    if (text.substr(0, start.size()) != start) return false;
    rest = text.substr(start.size());
    return true;
}

}  // namespace

string remedy_for(const char* message, int job_conference, const Board& board) {
    const string_view text = trimmed(message);
    string_view rest;
    if (starts(text, "ERROR The job file name is longer than 81 characters", rest))
        return "Give the job file a name of at most 81 characters, for example by running kestr where it is.";
    if (starts(text, "ERROR Opening ", rest))
        return "The job file is opened as named, relative to " + working_directory_text() +
               ": check its name and run kestr in the board's main directory, where the job is.";
    if (starts(text, "ERROR Reading ", rest))
        return "File names in a job hold at most 19 characters: rename the file, and check that the job's first "
               "three words are the message file, the names file and the conference.";
    if (starts(text, "Error opening -", rest)) {
        if (rest == "-") return "The job file names no names file: its second word is missing.";
        return "The names file named in the job is opened as named, relative to " + working_directory_text() +
               ": check the job's second word and that the file is there.";
    }
    if (starts(text, "Error reading -", rest))
        return "Split the names file into files of at most 81 names and run one job for each.";
    if (starts(text, "Invalid conference number!", rest)) return invalid_conference(job_conference, board);
    if (starts(text, "Unable to open: ", rest)) return unable_to_open(rest, job_conference, board);
    if (starts(text, "Disk read error: ", rest) || starts(text, "Disk write error: ", rest)) return disk_error(rest);
    if (starts(text, "Record locked by another node for over a minute: ", rest))
        return "Another node holds " + string(rest) +
               "'s record locked; nothing was lost, and once it lets go the run can be repeated for the names not "
               "yet posted.";
    if (starts(text, "Not enough memory!", rest))
        return "Free memory and run the job again for the names not yet posted.";
    if (starts(text, "Path longer than 81 characters: ", rest) ||
        starts(text, "Main directory in SYSDAT2.DAT is longer than 80 characters", rest))
        return "Shorten the main directory in SYSDAT2.DAT, for instance to a drive path such as C:\\TRIBBS with "
               "CORVALE_DRIVE_C set to the host directory above it.";
    if (starts(text, "Too many users in USERS.DAT", rest))
        return "Purge the user base with the board's maintenance program to at most 10922 users.";
    if (starts(text, "Too many conferences in MCONF.DAT", rest) || starts(text, "User supplement records", rest))
        return "The board has more conferences and file areas than its user records hold: remove some with the "
               "board's configuration program.";
    if (starts(text, "Conference PTR file holds 32767 messages", rest) ||
        starts(text, "Conference TXT file is full", rest) || starts(text, "MCONF.DAT: the conference's last", rest))
        return "The conference is full: purge and pack it with the board's maintenance program, or post into "
               "another conference.";
    if (starts(text, "USERS.SUP holds ", rest))
        return "USERS.SUP lacks records for some users: rebuild it with the board's maintenance program, then run "
               "the job again; nothing was posted.";
    return {};
}

}  // namespace corvale
