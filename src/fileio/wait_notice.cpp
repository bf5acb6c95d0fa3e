// SPDX-License-Identifier: MIT
#include "fileio/wait_notice.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/clock.h"

namespace corvale {
namespace {

// Whole seconds round half up, as 500,000 is added before the integer division: 19,600,000 gives
// "20 s". With tenths, 1,234,567 gives "1.2 s".
std::string seconds(std::int64_t microseconds, bool tenths) {
    char text[32];
    if (tenths)
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(microseconds) / 1e6);
    else
        std::snprintf(text, sizeof text, "%" PRId64 " s", (microseconds + 500'000) / 1'000'000);
    return text;
}

}  // namespace

// The sink is held by reference and must outlive the notice. Time counts from construction.
WaitNotice::WaitNotice(const WaitNoticeSink& sink, std::function<std::string()> what, std::function<std::string()> who,
                       std::function<std::int64_t()> allowed_us)
    : sink_(sink),
      what_(std::move(what)),
      who_(std::move(who)),
      allowed_us_(std::move(allowed_us)),
      start_us_(platform::monotonic_us()) {}

WaitNotice::~WaitNotice() {
    // An empty said_ means say_if_due never spoke, so a short wait ends silently too.
    if (said_.empty() || !sink_) return;
    const std::string line =
        "the wait for " + said_ + " ended after " + seconds(platform::monotonic_us() - start_us_, true);
    sink_(line.c_str());
}

std::int64_t WaitNotice::until_due_us() const {
    if (!sink_ || !said_.empty()) return std::numeric_limits<std::int64_t>::max();
    // The floor of 1 keeps an overdue notice from yielding a zero or negative wait: at 1,200,000
    // elapsed, -200,000 becomes 1.
    return std::max<std::int64_t>(start_us_ + wait_notice_after_us - platform::monotonic_us(), 1);
}

void WaitNotice::say_if_due() {
    if (!sink_ || !said_.empty() || platform::monotonic_us() - start_us_ < wait_notice_after_us) return;
    // Filling said_ silences later calls and keeps the text for the destructor's closing line.
    said_ = what_();
    const std::string holder = who_ ? who_() : std::string();
    const std::string line = "waiting for " + said_ + (holder.empty() ? "" : ", " + holder) + "; gives up after " +
                             seconds(allowed_us_(), false);
    sink_(line.c_str());
}

}  // namespace corvale
