// The posting run: banner, job, then one copy per recipient.
#pragma once

#include <memory>

#include "run/job.h"
#include "run/message_text.h"
#include "run/stored_text.h"

namespace corvale {

inline constexpr std::size_t job_file_name_size = 82;  // at most 81 characters
inline constexpr std::size_t work_buffer_size = 40000;

// The three buffers one copy works in; they live for that copy only.
struct WorkBuffers {
    std::unique_ptr<MessageText> message;
    std::unique_ptr<unsigned char[]> packed_buffer;
    std::unique_ptr<unsigned char[]> coder_work_area;
};

// Obtains the three buffers; ends the run with "Not enough memory!" when the
// heap cannot give them.
WorkBuffers obtain_work_buffers();

// Everything one recipient gets, from normalising its entry (in place) to
// the line that reports the copy sent.
void send_copy(const JobSpec& job, char* recipient, const TextOptions& text = {});

// The whole run; returns the exit code of a run that was not ended early.
int run_posting(int argc, const char* const* argv, const TextOptions& text = {});

}  // namespace corvale
