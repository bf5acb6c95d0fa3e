// SPDX-License-Identifier: MIT
// Directories and files a program makes from nothing, as the sample board
// is made: never a board's own files, which are opened share-aware.
#pragma once

#include <string_view>

namespace corvale::platform {

// Whether path names something that holds anything: a directory with an
// entry, or a file with a byte. False when nothing is there.
bool holds_anything(const char* path);

// Makes the directory path and those above it that are missing, as far as
// it can; a directory already there is no failure. False with the errno of
// the call that failed.
[[nodiscard]] bool make_directories(const char* path, int& error);

// Writes content as the whole of the file at path, made or emptied first
// (a new one with the process's umask). False with the errno of the call
// that failed; the file may then hold part of content.
[[nodiscard]] bool write_new_file(const char* path, std::string_view content, int& error);

}  // namespace corvale::platform
