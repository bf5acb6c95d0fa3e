// SPDX-License-Identifier: MIT
// The seams of the Windows kestr-test that the end-to-end tables set:
//
//   CORVALE_TEST_CLOCK="YYYY-MM-DD HH:MM:SS"
//       The local clock stands at that moment for the whole run, so posted
//       headers can be compared byte for byte with the host build's.
//   CORVALE_TEST_INSTANT_WAITS=1
//       Every wait (a Sleep, or a wait on one object with a time-out that it
//       does not meet) returns at once, and the performance counter moves on
//       by the time it would have taken.
//   CORVALE_TEST_PAUSE_AT_WRITE=N and CORVALE_TEST_NOTE=PATH
//       Before the N-th write to a file (not to standard output or error)
//       the run creates the file PATH and waits, up to ten seconds, until
//       the test removes it or a stop request comes (two with
//       CORVALE_TEST_PAUSE_SIGNALS=2); then the write goes ahead.
//
// They replace entries of the Windows floor's call table, so the program's
// own code runs unchanged. The other seams of the host's kestr-test (writes
// that kill or fail, the fault sweep) have none here.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/signals.h"
#include "platform/system_calls.h"
#include "support/clock_seams.h"
#include "support/kestr_seams.h"

namespace corvale::testing {
namespace {

using platform::system_calls;

void install_clock() {
    const char* text = std::getenv("CORVALE_TEST_CLOCK");
    if (text == nullptr) return;
    platform::LocalDateTime moment;
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &moment.year, &moment.month, &moment.day, &moment.hour, &moment.minute,
                    &moment.second) == 6)
        fix_clock(moment);
}

// Counter ticks that the skipped waits add to the real counter.
LONGLONG skipped_ticks = 0;

void skip_milliseconds(DWORD milliseconds) {
    LARGE_INTEGER frequency;
    platform::real_system_calls().query_performance_frequency(&frequency);
    skipped_ticks += frequency.QuadPart * milliseconds / 1000;
}

void instant_sleep(DWORD milliseconds) { skip_milliseconds(milliseconds); }

DWORD instant_wait(DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds) {
    const DWORD now = platform::real_system_calls().wait_for_objects(count, objects, all, 0);
    if (now != WAIT_TIMEOUT || count != 1 || milliseconds == INFINITE)
        return now != WAIT_TIMEOUT ? now
                                   : platform::real_system_calls().wait_for_objects(count, objects, all, milliseconds);
    skip_milliseconds(milliseconds);
    return WAIT_TIMEOUT;
}

BOOL moved_counter(LARGE_INTEGER* count) {
    if (!platform::real_system_calls().query_performance_counter(count)) return FALSE;
    count->QuadPart += skipped_ticks;
    return TRUE;
}

void install_instant_waits() {
    const char* text = std::getenv("CORVALE_TEST_INSTANT_WAITS");
    if (text == nullptr || std::atoi(text) <= 0) return;
    system_calls().sleep = instant_sleep;
    system_calls().wait_for_objects = instant_wait;
    system_calls().query_performance_counter = moved_counter;
}

long pause_at_write = 0;
int pause_signals = 1;
long writes_to_files = 0;
std::wstring note_path;

bool is_standard_stream(HANDLE file) {
    return file == GetStdHandle(STD_OUTPUT_HANDLE) || file == GetStdHandle(STD_ERROR_HANDLE);
}

void pause_until_note_removed() {
    const HANDLE note = CreateFileW(note_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) CloseHandle(note);
    for (int polls = 0; polls < 2000 && GetFileAttributesW(note_path.c_str()) != INVALID_FILE_ATTRIBUTES &&
                        platform::stop_signals_caught() < pause_signals;
         ++polls)
        Sleep(5);
}

BOOL pausing_write(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (!is_standard_stream(file) && ++writes_to_files == pause_at_write) pause_until_note_removed();
    return platform::real_system_calls().write_file(file, buffer, count, written, overlapped);
}

void install_pause() {
    const char* at = std::getenv("CORVALE_TEST_PAUSE_AT_WRITE");
    const char* note = std::getenv("CORVALE_TEST_NOTE");
    if (at == nullptr || note == nullptr || std::atol(at) <= 0) return;
    pause_at_write = std::atol(at);
    const char* signals = std::getenv("CORVALE_TEST_PAUSE_SIGNALS");
    pause_signals = signals != nullptr && std::atol(signals) == 2 ? 2 : 1;
    note_path = platform::wide_of(note);
    system_calls().write_file = pausing_write;
}

}  // namespace

void install_kestr_test_seams() {
    install_clock();
    install_instant_waits();
    install_pause();
}

}  // namespace corvale::testing
