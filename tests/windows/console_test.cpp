// SPDX-License-Identifier: MIT
// Standard output on Windows: a console gets the board's code page 437 text
// as characters, and is the only thing cleared; a file or a pipe gets the
// bytes as they are. Wine's programs here write to pipes, so the console is
// played through the call table.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "support/system_calls_guard.h"

namespace corvale::platform {
namespace {

// What the played console and file saw.
struct Seen {
    bool is_console = false;
    bool output_fails = false;
    std::wstring shown;        // WriteConsoleW's characters
    std::string bytes;         // WriteFile's bytes
    std::vector<COORD> homes;  // where the fills started and the cursor went
    DWORD filled_cells = 0;
    WORD filled_attribute = 0;
};

Seen seen;
const HANDLE output_handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x4711));

HANDLE played_std_handle(DWORD which) {
    return which == STD_OUTPUT_HANDLE ? output_handle : real_system_calls().get_std_handle(which);
}

BOOL played_console_mode(HANDLE handle, LPDWORD mode) {
    *mode = ENABLE_PROCESSED_OUTPUT;
    return handle == output_handle && seen.is_console;
}

BOOL played_write_console(HANDLE, const VOID* text, DWORD count, LPDWORD written, LPVOID) {
    if (seen.output_fails) {
        SetLastError(ERROR_NO_DATA);
        return FALSE;
    }
    seen.shown.append(static_cast<const wchar_t*>(text), count);
    *written = count;
    return TRUE;
}

BOOL played_write_file(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (handle != output_handle) return real_system_calls().write_file(handle, bytes, count, written, overlapped);
    if (seen.output_fails) {
        SetLastError(ERROR_NO_DATA);
        return FALSE;
    }
    seen.bytes.append(static_cast<const char*>(bytes), count);
    *written = count;
    return TRUE;
}

BOOL played_screen(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO screen) {
    *screen = {};
    screen->dwSize = {80, 25};
    screen->wAttributes = 0x1F;
    return TRUE;
}

BOOL played_fill_characters(HANDLE, WCHAR character, DWORD count, COORD start, LPDWORD written) {
    EXPECT_EQ(character, L' ');
    seen.filled_cells = count;
    seen.homes.push_back(start);
    *written = count;
    return TRUE;
}

BOOL played_fill_attributes(HANDLE, WORD attribute, DWORD count, COORD start, LPDWORD written) {
    seen.filled_attribute = attribute;
    seen.homes.push_back(start);
    *written = count;
    return TRUE;
}

BOOL played_cursor(HANDLE, COORD position) {
    seen.homes.push_back(position);
    return TRUE;
}

class WindowsConsoleTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        seen = Seen{};
        seen.is_console = GetParam();
        SystemCalls& table = system_calls();
        table.get_std_handle = played_std_handle;
        table.get_console_mode = played_console_mode;
        table.write_console = played_write_console;
        table.write_file = played_write_file;
        table.get_screen_buffer_info = played_screen;
        table.fill_console_characters = played_fill_characters;
        table.fill_console_attributes = played_fill_attributes;
        table.set_cursor_position = played_cursor;
    }
    const SystemCallsGuard guard_;
};

// "Liebe Grüße ░╔" in code page 437, as the board stores it.
const std::string board_text =
    "Liebe Gr\x81\xE1"
    "e \xB0\xC9\r\n";

TEST_P(WindowsConsoleTest, AConsoleGetsCharactersAnythingElseTheBytes) {
    StandardOutput output;
    output.write(board_text.data(), board_text.size());
    EXPECT_EQ(output.error(), 0);
    if (seen.is_console) {
        EXPECT_EQ(seen.shown, L"Liebe Gr\u00FC\u00DFe \u2591\u2554\r\n");
        EXPECT_EQ(seen.bytes, "");
    } else {
        EXPECT_EQ(seen.bytes, board_text);
        EXPECT_EQ(seen.shown, L"");
    }
}

TEST_P(WindowsConsoleTest, OnlyAConsoleIsCleared) {
    StandardOutput output;
    output.clear_screen();
    EXPECT_EQ(seen.bytes, "") << "no escape sequence, console or not";
    if (!seen.is_console) {
        EXPECT_TRUE(seen.homes.empty());
        return;
    }
    EXPECT_EQ(seen.filled_cells, 80u * 25u);
    EXPECT_EQ(seen.filled_attribute, 0x1F) << "the console's own colours";
    ASSERT_EQ(seen.homes.size(), 3u);
    for (const COORD& home : seen.homes) EXPECT_TRUE(home.X == 0 && home.Y == 0);
}

// An output that can no longer be written (a closed console, a pipe whose
// reader has gone) is a failed write, noted, and what follows is dropped.
TEST_P(WindowsConsoleTest, AFailedWriteIsNotedAndTheRestDropped) {
    seen.output_fails = true;
    StandardOutput output;
    output.write(board_text.data(), board_text.size());
    seen.output_fails = false;
    output.write("more\r\n", 6);
    EXPECT_EQ(output.error(), EPIPE);
    EXPECT_EQ(seen.shown, L"");
    EXPECT_EQ(seen.bytes, "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, WindowsConsoleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Console" : "FileOrPipe");
                         });

}  // namespace
}  // namespace corvale::platform
