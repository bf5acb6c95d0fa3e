// kestr's fatal reporter, and what it tells a person when a run stops: the
// failure's message on standard output as the board's program prints it,
// then on standard error the line that says what to do and, once posting
// had begun, where the run stopped.
#pragma once

#include <cstdint>

#include "run/job.h"

namespace corvale {

// Points the fatal reporter at kestr's; program names it on standard error.
void install_stop_reporter(const char* program);

// The run's progress, as the report of a stopped run needs it.
// After the job is read: its conference and the recipients as the names
// file gives them (copied now, before the run changes any entry).
void watch_job(const JobSpec& job, const RecipientTable& recipients);
// The copy for recipient index (from 0) is in hand.
void note_copy_begins(int index);
// That copy's posting is starting: from here on it may leave bytes behind.
void note_posting_begins();
// That copy is posted, as message_number.
void note_copy_posted(std::int32_t message_number);

}  // namespace corvale
