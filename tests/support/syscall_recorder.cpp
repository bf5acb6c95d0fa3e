// SPDX-License-Identifier: MIT
// What the recorder keeps and decides, the same on every host; each host's
// entries, which stand in the call table, are in a file of their own.
#include "support/syscall_recorder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/virtual_time.h"

namespace corvale::testing {

// Keeps the calls and waits that the host's table entries report, and applies the test's hooks to
// transfers. The entries find the one live recorder through active_, set by the host's constructor
// and cleared by the destructor. For a transfer an entry asks fails first and then allowed, which
// records it.
SystemCallRecorder* SystemCallRecorder::active_ = nullptr;

SystemCallRecorder::~SystemCallRecorder() { active_ = nullptr; }

std::vector<Call> SystemCallRecorder::of(std::initializer_list<CallKind> kinds) const {
    std::vector<Call> chosen;
    for (const Call& call : calls)
        if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end()) chosen.push_back(call);
    return chosen;
}

std::vector<Call> SystemCallRecorder::locks() const {
    return of({CallKind::read_lock, CallKind::write_lock, CallKind::unlock});
}

// The descriptors' names are kept too, so files still open are recognised afterwards.
void SystemCallRecorder::clear() {
    calls.clear();
    opens = 0;
    opened.clear();
    waits = 0;
    waited_us = 0;
    longest_wait_us = 0;
    wait_lengths.clear();
}

std::string SystemCallRecorder::file_of(int fd) const {
    const auto found = file_of_descriptor_.find(fd);
    return found != file_of_descriptor_.end() ? found->second : std::string();
}

void SystemCallRecorder::opened_file(int fd, const std::string& path) {
    // An entry outlives the closing of its descriptor and is replaced when the number is opened
    // again.
    file_of_descriptor_[fd] = std::filesystem::path(path).filename().string();
}

bool SystemCallRecorder::fails(const Call& transfer) const { return fail && fail(transfer); }

std::size_t SystemCallRecorder::allowed(Call call, std::size_t count) {
    // A hook's answer of 1000 for 512 bytes asked still gives 512, so the caller's buffer is not
    // overrun.
    if (shorten) call.length = static_cast<long long>(std::min(count, shorten(call)));
    calls.push_back(call);
    return static_cast<std::size_t>(call.length);
}

void SystemCallRecorder::waited(unsigned microseconds) {
    // The clock and counts move first, so on_wait sees this wait as already past.
    advance_virtual_clock(microseconds);
    ++waits;
    waited_us += microseconds;
    longest_wait_us = std::max(longest_wait_us, microseconds);
    wait_lengths.push_back(microseconds);
    if (on_wait) on_wait(waits);
}

}  // namespace corvale::testing
