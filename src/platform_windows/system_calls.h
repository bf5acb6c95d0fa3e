// SPDX-License-Identifier: MIT
// The Windows calls the platform layer makes, gathered in one table so that
// a test can replace any of them: a refused lock, a failed transfer, a fixed
// clock. The platform's own code makes no other call that reaches a file,
// the console or the clock (the code-page and time conversions it makes
// directly compute only). The calls are listed once, in system_call_list.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <restartmanager.h>

#include <string>

namespace corvale::platform {

// One pointer for each line of system_call_list.h, in its order.
struct SystemCalls {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) result(*name) parameters;
#include "platform/system_call_list.h"
};

// The table every platform call goes through.
SystemCalls& system_calls();

// The table of the real calls, for tests that wrap one of them.
const SystemCalls& real_system_calls();

// The errno the floors above know for a Windows error: a sharing or lock
// violation is EAGAIN (wait and try again), a missing file ENOENT, a denial
// EACCES, and so on; EIO for the rest.
int errno_of_windows_error(DWORD error);
// Sets errno from GetLastError() and gives it.
int errno_from_last_error();

// Host names as the program holds them (the ANSI code page, as the command
// line comes) and as Windows takes them.
std::wstring wide_of(const std::string& text);
std::string narrow_of(const std::wstring& text);

}  // namespace corvale::platform
