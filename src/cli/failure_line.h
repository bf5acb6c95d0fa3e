// SPDX-License-Identifier: MIT
// The line on standard error that restates a failure for a person: the
// board message's words, the host path of the file it is about, and the
// reason of the call that failed in the system's words, as in
// "Unable to open: Conference TXT file: /srv/tribbs/MWORK/M0002.TXT: Permission denied".
#pragma once

#include <string>
#include <string_view>

#include "bbsdata/failure.h"

namespace corvale {

// The board's message for the failure without the line breaks that come
// around it.
std::string message_words(const Failure& failure);

// dos_path is the path of the board file the failure is about when the
// failure does not carry one (the run knows it from the board in hand);
// empty when none is known. The line has no line end; the reporter filters
// it for the terminal.
std::string failure_line(const Failure& failure, std::string_view dos_path = {});

// The full host path of the file the failure is about (see full_host_path),
// or empty when it is about none.
std::string failure_host_path(const Failure& failure, std::string_view dos_path = {});

// The full host path a DOS or host path stands for: resolved where it
// exists, as written where it does not, from the working directory when
// relative. Empty for a drive that maps nowhere.
std::string full_host_path(const char* dos_path);

}  // namespace corvale
