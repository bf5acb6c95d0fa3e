// SPDX-License-Identifier: MIT
// The notice of a long wait: a wait for an open or a region lock that
// passes a second says so on standard error, in one line (what is waited
// for, who holds it when the system can say, when the wait gives up), and
// when it ends, in one more (how long it took). Shorter waits are quiet.
// The lines go to the sink the program's FileAccess carries (its one
// reporter); none is said while it carries none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace corvale {

// Where the lines go, e.g. to a reporter that prints "kestr: LINE".
using WaitNoticeSink = std::function<void(const char* line)>;

inline constexpr std::int64_t wait_notice_after_us = 1'000'000;

class WaitNotice {
public:
    // what() names what is waited for ("record 2 of MWORK\USERS.SUP"); who()
    // says who holds it, or gives an empty text. allowed_us() is the time
    // the wait may take in all before it gives up, asked when the line is
    // said (a stop signal may have shortened it since the wait began).
    WaitNotice(const WaitNoticeSink& sink, std::function<std::string()> what, std::function<std::string()> who,
               std::function<std::int64_t()> allowed_us);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

    // Says the first line once the wait has passed a second.
    void say_if_due();
    // How long a wait in the system may sleep before say_if_due is due; a
    // large number once nothing is left to say.
    std::int64_t until_due_us() const;

private:
    const WaitNoticeSink& sink_;
    std::function<std::string()> what_;
    std::function<std::string()> who_;
    std::function<std::int64_t()> allowed_us_;
    std::int64_t start_us_;
    std::string said_;  // what was waited for, once said
};

}  // namespace corvale
