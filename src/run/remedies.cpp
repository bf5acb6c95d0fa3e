// SPDX-License-Identifier: MIT
#include "run/remedies.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "bbsdata/board.h"
#include "bbsdata/record_file.h"
#include "cli/display_filter.h"
#include "cli/failure_line.h"
#include "platform/dos_path.h"
#include "platform/write_access.h"
#include "run/board_facts.h"
#include "run/job.h"

namespace corvale {
namespace {

using std::string;
using std::string_view;

// Turns the Failure that ended a run into advice for the person who ran it. remedy_for chooses by
// the failure's kind and hands the file, disk, conference and layout kinds to helpers, which
// narrow the case by board file, errno and cause. failure_dos_path gives those helpers the board
// path, and where_board_path_leads and marked_file_fix follow it to the host file. Within a helper
// the special cases return before the general one, so the order of the tests decides which advice
// is given. The texts draw on the Failure and the Board as they stood when the run stopped, while
// the working directory, path resolution and file marks are looked up afresh.
string working_directory_text() {
    const string directory = platform::working_directory();
    // An empty name leaves the bare phrase, so the sentences built around it still read properly
    // when the directory cannot be told.
    return directory.empty() ? string("the working directory") : "the working directory, " + directory;
}

// What to do about a host path that an open refused, by the system's reason.
string open_error_fix(int error) {
    // Each answer is a clause without a capital or a full stop, because the callers put it after a
    // colon and close the sentence themselves.
    switch (error) {
        case EACCES:
        case EPERM:
            return "give this user read and write access to it and search access to its directories";
        case ELOOP:
            return "a symbolic link on it leads round in a loop; point the link at the board's file";
        case ENAMETOOLONG:
            return "the host path is longer than the system takes; move the board to a shorter path";
        case EROFS:
            return "its file system is mounted read-only; mount it for writing";
        // Opening a directory for writing gives EISDIR, and a socket or a device with nothing
        // behind it gives ENXIO, so both mean that something other than a data file has the name.
        case EISDIR:
        case ENXIO:
            return "it is no regular file; put the board's file there";
        case EAGAIN:
            return "another node kept it open in a mode that shuts this run out for a minute; once it lets go, run "
                   "the job again";
        // An errno of 0 means the system gave no reason. It shares the advice for a missing file,
        // the same three values that says_missing accepts.
        case 0:
        case ENOENT:
        case ENOTDIR:
            return "check that it exists and that this user may read and write it";
        default:
            return "check it and the disk it is on";
    }
}

// Where a board path leads on this host, and which variable maps its drive.
string where_board_path_leads(const string& dos_path, int error) {
    // A conference file's path comes out empty when the conference number is not known, as
    // failure_dos_path has nothing to build it from.
    if (dos_path.empty()) return "its path is not known";
    string host;
    string variable;
    string value;
    const bool drive = platform::drive_variable(dos_path.c_str(), variable, value);
    if (auto resolved = platform::resolve_dos_path(dos_path.c_str(), platform::PathIntent::create)) {
        host = std::move(resolved).value();
        // For C:\TRIBBS\USERS.DAT with CORVALE_DRIVE_C set to /srv/bbs, the text names the board
        // path, then the host path it resolved to, then "(CORVALE_DRIVE_C=/srv/bbs)". With the
        // variable empty it says instead that drive C: was found from the working directory, and
        // names the variable that would map it.
        string text = dos_path + " is the host path " + host;
        if (drive)
            text += value.empty() ? " (drive " + dos_path.substr(0, 2) + " found from the working directory; " +
                                        variable + " would map it)"
                                  : " (" + variable + "=" + value + ")";
        // Linux refuses an open for writing with EPERM when the file is append-only or immutable,
        // and changing permissions does not help then. The marks are therefore asked for on EPERM,
        // and open_error_fix answers when there are none.
        const string marked = error == EPERM ? marked_file_fix(dos_path) : string();
        return text + ": " + (marked.empty() ? open_error_fix(error) : marked);
    }
    // The path did not resolve, and the cure depends on what was to map it. Without a drive letter
    // the main directory itself is in question; with the variable set, its value is; with the
    // variable unset, it can be set or the run started inside the board's tree. The first three
    // characters, such as C:\, name the drive's root, which is what the variable must point at.
    if (!drive) return dos_path + " leads to no host directory: check the main directory in SYSDAT2.DAT";
    if (!value.empty())
        return dos_path + " leads to no host directory under " + variable + "=" + value +
               ": set it to the host directory that stands for " + dos_path.substr(0, 3);
    return dos_path + " leads to no host directory: set " + variable + " to the host directory that stands for " +
           dos_path.substr(0, 3) + ", or run in the board's main directory under that tree";
}

}  // namespace

// Gives the board path of the file that failed, preferring the one the failure carries over one
// rebuilt from the file's id. The two kinds of nothing differ: nullopt means the failure concerns
// no board file, while an empty string means a board file whose path cannot be built.
// unable_to_open relies on this to recognise the message file, so the two must not be merged here.
std::optional<string> failure_dos_path(const Failure& failure, int job_conference, const Board& board) {
    if (failure.dos_path[0] != '\0') return failure.dos_path;
    switch (failure.file) {
        case BoardFileId::sysdat1:
            return sysdat1_dos_path(board);
        case BoardFileId::conference_ptr:
        case BoardFileId::conference_idx:
        case BoardFileId::conference_txt:
            // A number of 0 or less stands for a conference not yet known, and no file path can be
            // made from it.
            return job_conference > 0
                       ? conference_dos_path(board, job_conference, conference_file_extension(failure.file))
                       : string();
        case BoardFileId::none:
            return std::nullopt;
        default:
            return mwork_dos_path(board, board_file_name(failure.file));
    }
}

namespace {

// Whether an open's errno says the file is not there (or says nothing).
bool says_missing(int error) { return error == 0 || error == ENOENT || error == ENOTDIR; }

// A conference's PTR, IDX or TXT file.
bool is_conference_file(BoardFileId file) {
    return file == BoardFileId::conference_ptr || file == BoardFileId::conference_idx ||
           file == BoardFileId::conference_txt;
}

// MCONF.DAT and a conference's files; the system and user files never are.
bool creates_when_missing(BoardFileId file) { return file == BoardFileId::mconf || is_conference_file(file); }

string unable_to_open(const Failure& failure, int job_conference, const Board& board) {
    const int error = failure.system_error;
    // SYSDAT2.DAT is dealt with before the other board files because it is looked for in the
    // working directory, and their paths come from the main directory written in it. Explaining
    // its own path by way of that directory would go round in a circle.
    if (failure.file == BoardFileId::sysdat2 && says_missing(error))
        return "Run kestr in the board's main directory, where SYSDAT2.DAT is; it was looked for in " +
               working_directory_text() + ".";
    if (failure.file == BoardFileId::sysdat2)
        return "SYSDAT2.DAT in " + working_directory_text() + ": " + open_error_fix(error) + ".";
    // None: the message file, the one file opened here that is no board file.
    const std::optional<string> path = failure_dos_path(failure, job_conference, board);
    const bool message_file = !path;
    // Tested before the errno: with the three mark bytes in front, the name usually matches no
    // file, and the advice to check that the file is there would send the person looking for one
    // that exists.
    if (message_file && string_view(failure.text).starts_with(utf8_byte_order_mark))
        return "The message file's name, the job file's first word, starts with a byte-order mark (EF BB BF), "
               "which the job file was saved with: save it without, or give --utf8, which drops it.";
    // The system gave a reason other than absence, so the name was found or at least followed, and
    // the working directory would add nothing.
    if (message_file && !says_missing(error))
        return "The message file named in the job, " + string(failure.text) +
               ", is opened as named: " + open_error_fix(error) + ".";
    if (message_file)
        return "The message file named in the job is opened as named, relative to " + working_directory_text() +
               " (the message shows its name in upper case): check the job's first word and that the file is there.";
    const string name = board_file_name(failure.file);
    // Both message file branches have returned by now, so path holds a value. It may still be an
    // empty string, which where_board_path_leads answers with "its path is not known".
    string text = name + " is found from the main directory in SYSDAT2.DAT: " + where_board_path_leads(*path, error);
    // The hint about a writable directory is left out for files that kestr does not create, where
    // a missing file has to be put back instead.
    if (creates_when_missing(failure.file) && says_missing(error))
        text += " (kestr creates a missing board file, so its directory must be writable)";
    return text + ".";
}

// Another node kept a region locked while this run held one of its own:
// this run let go of what it held rather than keep that node waiting.
string hold_budget_spent(const Failure& failure) {
    // The text file is locked at its end, where new text is appended, so the sentence speaks of
    // its end and not of a record.
    const bool end = failure.file == BoardFileId::conference_txt;
    const string name = board_file_name(failure.file);
    return "Another node kept " + (is_conference_file(failure.file) ? "the " + name : name) +
           (end ? "'s end" : "'s record") + " locked for " + std::to_string(hold_budget_us / 1'000'000) +
           " s while this run held the records it was changing, and this run let go of them rather than keep "
           "that node waiting: once it lets go, finish the job as the lines below say.";
}

// A read that found the file too short is a damaged file; any other failed
// transfer is the disk's or the permissions'.
string disk_error(const Failure& failure, int job_conference, const Board& board) {
    // This cause comes first because the disk is not at fault. Further down, the failure would end
    // in advice to check free space and permissions.
    if (failure.cause == FailureCause::hold_budget_spent) return hold_budget_spent(failure);
    const string name = board_file_name(failure.file);
    // Both conditions are needed, as file_too_short describes a damaged file when a read failed.
    // Short reads of files other than the two indexes and the two system files go on to the errno
    // tests and the general advice.
    const bool short_read =
        failure.kind == FailureKind::disk_read_error && failure.cause == FailureCause::file_too_short;
    const BoardFileId file = failure.file;
    // An index can be rebuilt from the user records, so a repair is advised here, while the system
    // files below have to come from a backup.
    if (short_read && (file == BoardFileId::users_idx || file == BoardFileId::alias_idx))
        return name +
               " holds fewer entries than USERS.DAT has users: rebuild the board's user indexes with its "
               "maintenance program, then run the job again.";
    if (short_read && (file == BoardFileId::sysdat1 || file == BoardFileId::sysdat2))
        return name + " is shorter than its 256-byte record: restore it from a backup.";
    if (failure.system_error == EPERM) {
        // A path that is not known becomes an empty string, for which marked_file_fix returns
        // nothing. The EPERM then falls through to the general advice at the end.
        const string marked = marked_file_fix(failure_dos_path(failure, job_conference, board).value_or(string()));
        if (!marked.empty()) return name + ": " + marked + "; then run the job again for the names not yet posted.";
    }
    // A write past the process's file-size limit fails with EFBIG however much space the disk has,
    // so it must be caught before the advice about free space.
    if (failure.system_error == EFBIG)
        return "The file-size limit this run was started under (ulimit -f) keeps " + name +
               " from growing: raise it (ulimit -f unlimited), then run the job again for the names not yet posted.";
    return "Check the disk (free space, errors) and " + name +
           "'s permissions; then run the job again for the names not yet posted.";
}

string invalid_conference(const Failure& failure, int job_conference, const Board& board) {
    // The count comes from the user base that prepare_board loads just before it checks the job's
    // conference against 1 to this count. On a board with 12 conferences, a job asking for 15 is
    // told "conferences 1 to 12".
    const int count = board.users.conference_count;
    // A failure made without the job's word names the number alone.
    const string conference =
        failure.text[0] != '\0' ? conference_as_written(failure.text, job_conference) : std::to_string(job_conference);
    const string asked = "The job asks for conference " + conference + "; ";
    // With a count of 0 every number is refused, and the range below would read "1 to 0".
    if (count < 1) return asked + "this board has no conferences (MCONF.DAT is empty).";
    return asked + "this board has conferences 1 to " + std::to_string(count) +
           " (MCONF.DAT): correct the job file's third word.";
}

// USERS.SUP's record size comes from two other files' counts; when either
// changed without USERS.SUP being rewritten, its records no longer lie where
// they are looked for.
string supplement_mismatch(const Failure& failure, const UserBase& users) {
    // With 3 conferences and 5 file areas the terms are 3 x 10 + 5 x 2, or 40 bytes. The size
    // printed is the one the user base holds, not a sum made here. If a fourth conference makes it
    // 50, the second user's record is sought at byte 50 although it was written at byte 40, which
    // is why a changed count upsets the whole file.
    const string layout = std::to_string(users.conference_count) + " conferences (MCONF.DAT) x 10 bytes + " +
                          std::to_string(users.file_area_count) + " file areas (FAREA.DAT) x 2 make records of " +
                          std::to_string(users.supplement_size) + " bytes";
    const string repair =
        ". Run the board program's own user-base repair (in its maintenance program), or restore the file that "
        "changed from a backup; nothing is written while they disagree.";
    // A wrong record size can show itself in either way. A file of 100 records of 40 bytes is 4000
    // bytes long: read as 50-byte records it holds 80 whole ones, too few for 100 users, while
    // read as 42-byte records it does not divide evenly.
    if (failure.kind == FailureKind::supplement_too_short)
        return "USERS.SUP lacks records for some of USERS.DAT's users, or FAREA.DAT's or MCONF.DAT's record count no "
               "longer matches USERS.SUP's layout: " +
               layout + repair;
    return "FAREA.DAT's or MCONF.DAT's record count no longer matches USERS.SUP's layout: " + layout +
           ", and USERS.SUP's length is no multiple of that" + repair;
}

// With a backup the text file comes back; without one the conference's
// headers and index lead nowhere, and moved aside they let the next posting
// start the conference anew.
string lost_text(const Failure& failure, int job_conference, const Board& board) {
    // The two kinds differ in what is left to move aside: a missing text file leaves PTR and IDX,
    // a shortened one leaves all three. Each choice on this flag below must keep to that.
    const bool missing = failure.kind == FailureKind::text_file_missing;
    const string text_path = failure_dos_path(failure, job_conference, board).value_or(string());
    const string text_file = text_path.empty() ? string("the conference's text file") : text_path;
    string aside = missing ? "the conference's PTR and IDX files" : "the conference's PTR, IDX and TXT files";
    // The general words set above stay when the conference number is not known, since conference
    // paths need one. For a shortened text the list reads PTR, IDX and TXT, the last by the path
    // already found.
    if (job_conference > 0)
        aside = conference_dos_path(board, job_conference, "PTR") + (missing ? " and " : ", ") +
                conference_dos_path(board, job_conference, "IDX") + (missing ? "" : " and " + text_file);
    return string(missing
                      ? "The conference's text file is missing beside its headers, and kestr does not create it anew"
                      : "The conference's text file has lost text that its headers point at") +
           ". With a backup, restore " + text_file + " from it, then run the job again. Without one, move " + aside +
           " aside (keep them): the next posting starts the conference afresh, without the messages they held.";
}

// Headers, text and message numbers each have their own limit, but reaching any of them calls for
// the same cure, so the three kinds share this text.
string conference_full() {
    return "The conference is full: purge and pack it with the board's maintenance program, or post into another "
           "conference.";
}

}  // namespace

// Returns a clause that says which mark keeps the file from being written and how to remove it.
// The result is empty when the path is empty, when it leads to no host path, or when the file
// bears no mark, and callers take that as the sign to give their general advice. The marks are
// read at the time of the call, not when the write failed.
string marked_file_fix(const string& dos_path) {
    const string host = dos_path.empty() ? string() : full_host_path(dos_path.c_str());
    if (host.empty()) return {};
    const platform::FileMarks marks = platform::file_marks(host);
    if (!marks.any()) return {};
    const char* what = marks.append_only && marks.immutable ? "append-only and immutable (chattr +a +i)"
                       : marks.append_only                  ? "append-only (chattr +a)"
                                                            : "immutable (chattr +i)";
    // The options must match the words chosen above, so both chains test in the same order: both
    // marks, append-only alone, then immutable.
    const char* undo = marks.append_only && marks.immutable ? "-a -i" : marks.append_only ? "-a" : "-i";
    return string("it is marked ") + what + ", so no user, root included, may write it in place: as root, take " +
           "the mark off with chattr " + undo + " " + host;
}

// Gives the advice for one failure, or an empty string for a kind without a case. What numbers
// holds depends on the kind, so each case must read the entry that the throwing code filled:
// take_job_file_name, for one, stores job_file_name_size - 1, and the advice reads "at most 81
// characters".
string remedy_for(const Failure& failure, int job_conference, const Board& board) {
    const long* numbers = failure.numbers;
    switch (failure.kind) {
        case FailureKind::job_file_name_too_long:
            return "Give the job file a name of at most " + std::to_string(numbers[0]) +
                   " characters, for example by running kestr where it is.";
        case FailureKind::job_file_unopenable:
            if (!says_missing(failure.system_error))
                return "The job file " + string(failure.text) + ": " + open_error_fix(failure.system_error) + ".";
            return "The job file is opened as named, relative to " + working_directory_text() +
                   ": check its name and run kestr in the board's main directory, where the job is.";
        case FailureKind::job_word_too_long:
            return "File names in a job hold at most " + std::to_string(numbers[0]) +
                   " characters: rename the file, and check that the job's first three words are the message file, "
                   "the names file and the conference.";
        case FailureKind::names_file_unopenable:
            // Empty text means that no second word was read, so there is no name to report on, and
            // this has to come before the errno is looked at.
            if (failure.text[0] == '\0') return "The job file names no names file: its second word is missing.";
            if (!says_missing(failure.system_error))
                return "The names file " + string(failure.text) + ": " + open_error_fix(failure.system_error) + ".";
            return "The names file named in the job is opened as named, relative to " + working_directory_text() +
                   ": check the job's second word and that the file is there.";
        case FailureKind::too_many_recipients:
            return "Split the names file into files of at most " + std::to_string(numbers[0]) +
                   " names and run one job for each.";
        case FailureKind::invalid_conference:
            return invalid_conference(failure, job_conference, board);
        // The two kinds share one helper, which tells the message file from the board files by
        // whether failure_dos_path gives a path.
        case FailureKind::message_file_unopenable:
        case FailureKind::unable_to_open:
            return unable_to_open(failure, job_conference, board);
        case FailureKind::utf8_unavailable:
            return "--utf8 needs the C library's IBM437 conversion (iconv), which this system lacks";
        case FailureKind::disk_read_error:
        case FailureKind::disk_write_error:
            return disk_error(failure, job_conference, board);
        case FailureKind::record_locked:
            // A lock met while the run held records of its own may have left a copy part done, so
            // it must not get the text below, which says that nothing was lost.
            if (failure.cause == FailureCause::hold_budget_spent) return hold_budget_spent(failure);
            return "Another node holds " + string(board_file_name(failure.file)) +
                   "'s record locked; nothing was lost, and once it lets go the run can be repeated for the names "
                   "not yet posted.";
        case FailureKind::not_enough_memory:
            return "Free memory and run the job again for the names not yet posted.";
        case FailureKind::path_too_long:
        case FailureKind::main_dir_too_long:
            return "Shorten the main directory in SYSDAT2.DAT, for instance to a drive path such as C:\\TRIBBS with "
                   "CORVALE_DRIVE_C set to the host directory above it.";
        case FailureKind::too_many_users:
            // The limit is the second number here, unlike the kinds above that take the first.
            return "Purge the user base with the board's maintenance program to at most " + std::to_string(numbers[1]) +
                   " users.";
        case FailureKind::too_many_conferences:
        case FailureKind::supplement_too_long:
            return "The board has more conferences and file areas than its user records hold: remove some with the "
                   "board's configuration program.";
        case FailureKind::supplement_too_short:
        case FailureKind::supplement_not_whole:
            return supplement_mismatch(failure, board.users);
        case FailureKind::header_file_full:
        case FailureKind::text_file_full:
        case FailureKind::message_numbers_used_up:
            return conference_full();
        // numbers[1] is the lowest value the counter may be set to so that the next number is
        // free.
        case FailureKind::counter_behind_headers:
            return "MCONF.DAT's last message number for conference " + std::to_string(job_conference) +
                   " is behind the messages in it, so the next copy would take a number a message holds already: "
                   "repair the message base with the board's maintenance program (or set the number to at least " +
                   std::to_string(numbers[1]) + "), then run the job again; nothing was written.";
        case FailureKind::text_file_shorter:
        case FailureKind::text_file_missing:
            return lost_text(failure, job_conference, board);
    }
    return {};
}

}  // namespace corvale
