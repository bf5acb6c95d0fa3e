// SPDX-License-Identifier: MIT
// A wait for a region lock in the system: granted when the holder lets go,
// cut off by its timer when its time is up, ended by any other signal, and
// with no thread left behind.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/board_file.h"
#include "platform/deadline_timer.h"
#include "platform/signals.h"
#include "platform/system_calls.h"
#include "support/blocked_requests.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace {

using namespace corvale::platform;

// How a wait ended; one that failed fails the test.
LockWait outcome(const IoResult<LockWait>& wait) {
    EXPECT_TRUE(wait.ok()) << "the wait failed with errno " << wait.error().error;
    return wait ? wait.value() : LockWait::timed_out;
}

int threads_of_this_process() {
    int threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

class LockWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << std::string(1024, 'x');
        holder_ = open();
        waiter_ = open();
        ASSERT_TRUE(holder_->lock(0, 256).ok());
    }
    void TearDown() override {
        holder_.reset();
        waiter_.reset();
    }
    std::unique_ptr<BoardFile> open() {
        return BoardFile::open(path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    }
    void until_a_request_waits() const { corvale::testing::until_a_lock_request_waits_on(path_); }

    corvale::testing::TempDir scratch_;
    std::string dir_;
    std::string path_;
    std::unique_ptr<BoardFile> holder_;
    std::unique_ptr<BoardFile> waiter_;
};

TEST_F(LockWaitTest, EndsWhenItsTimeIsUpAndLeavesNoThread) {
    const int threads = threads_of_this_process();
    EXPECT_EQ(outcome(waiter_->wait_for_lock(0, 256, LockKind::exclusive, 20'000)), LockWait::timed_out);
    EXPECT_EQ(outcome(waiter_->wait_for_lock(100, 10, LockKind::shared, 20'000)), LockWait::timed_out);
    EXPECT_EQ(threads_of_this_process(), threads);
    // The timer is gone with its wait: a later one is not cut short by it.
    EXPECT_EQ(outcome(waiter_->wait_for_lock(256, 256, LockKind::exclusive, 20'000)), LockWait::locked);
}

TEST_F(LockWaitTest, IsGrantedWhenTheHolderLetsGo) {
    std::thread release([&] {
        until_a_request_waits();
        EXPECT_TRUE(holder_->unlock(0, 256).ok());
    });
    EXPECT_EQ(outcome(waiter_->wait_for_lock(0, 256, LockKind::exclusive, 60'000'000)), LockWait::locked);
    release.join();
    EXPECT_FALSE(holder_->lock(0, 1).ok()) << "the waiter holds the region now";
}

// The timer's signal goes to the thread the table names, the one that
// waits; a timer that cannot be had is a failed wait with its reason, and no
// request is left waiting without a deadline.
TEST_F(LockWaitTest, TimerIsAskedThroughTheTableAndAFailedOneFailsTheWait) {
    SystemCallsGuard guard;
    static int asked;
    asked = 0;
    system_calls().gettid = [] {
        ++asked;
        return real_system_calls().gettid();
    };
    EXPECT_EQ(outcome(waiter_->wait_for_lock(0, 256, LockKind::exclusive, 20'000)), LockWait::timed_out);
    EXPECT_EQ(asked, 1);
    system_calls().timer_create = [](clockid_t, struct sigevent*, timer_t*) {
        errno = EAGAIN;
        return -1;
    };
    const IoResult<LockWait> wait = waiter_->wait_for_lock(0, 256, LockKind::exclusive, 20'000);
    ASSERT_FALSE(wait);
    EXPECT_EQ(wait.error().status, IoStatus::failed);
    EXPECT_EQ(wait.error().error, EAGAIN);
}

void ignore_signal(int) {}

// A signal that is not the deadline's ends the wait so that its caller can
// act on it (a run that stops at a copy's edge); nothing is locked.
TEST_F(LockWaitTest, AnotherSignalEndsTheWaitAsInterrupted) {
    struct sigaction action = {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t waiting = pthread_self();
    std::thread signal([&] {
        until_a_request_waits();
        pthread_kill(waiting, SIGUSR1);
    });
    EXPECT_EQ(outcome(waiter_->wait_for_lock(0, 256, LockKind::exclusive, 60'000'000)), LockWait::interrupted);
    signal.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(waiter_->lock(0, 256).ok()) << "still the holder's";
}

// A stop signal that comes between the look at it and the blocking request
// interrupts nothing by itself. Its handler hastens the wait's timer, so the
// request still ends within a millisecond, as interrupted, not at its
// deadline a minute later.
int signal_then_blocking_request(int fd, int command, struct flock* lock) {
    if (command == F_OFD_SETLKW) ::raise(SIGTERM);
    return real_system_calls().fcntl_lock(fd, command, lock);
}

// Every signal's action as it stands, put back on leaving scope: catching
// the stop signals changes several dozen. The deadline timer's handler,
// once in place, stays for the later waits of the process.
class SignalActions {
public:
    SignalActions() {
        for (int n = 1; n < NSIG; ++n) saved_[n] = n != deadline_signal() && ::sigaction(n, nullptr, &actions_[n]) == 0;
    }
    ~SignalActions() {
        for (int n = 1; n < NSIG; ++n)
            if (saved_[n]) ::sigaction(n, &actions_[n], nullptr);
    }
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;

private:
    struct sigaction actions_[NSIG] = {};
    bool saved_[NSIG] = {};
};

TEST_F(LockWaitTest, StopSignalJustBeforeTheRequestStillEndsIt) {
    const SignalActions actions;
    catch_stop_signals();
    {
        const SystemCallsGuard guard;
        system_calls().fcntl_lock = signal_then_blocking_request;
        EXPECT_EQ(outcome(waiter_->wait_for_lock(0, 256, LockKind::exclusive, 60'000'000)), LockWait::interrupted);
    }
    EXPECT_EQ(stop_signal(), SIGTERM);
    EXPECT_FALSE(waiter_->lock(0, 256).ok()) << "still the holder's";
}

}  // namespace
