// What to do about a failure that ended a run: one line for the person,
// chosen from the failure's message.
#pragma once

#include <string>

namespace corvale {

// The line (without its line end) that says what to do about the failure
// whose message is given, as the run or the board floor reported it.
// job_conference is the job's conference number, or 0 before the job was
// read. Empty for a message the table does not know.
std::string remedy_for(const char* message, int job_conference);

}  // namespace corvale
