// SPDX-License-Identifier: MIT
// A file that is only ever replaced whole, never seen half written: the new
// content goes to a temporary file beside it, is flushed to the disk, and is
// renamed over the old. A process killed at any moment leaves the old file
// or the new one (and at worst its temporary file).
#pragma once

#include <string>
#include <string_view>

namespace corvale::platform {

// Replaces the file at host path with content; false with the errno of the
// call that failed, the old file then untouched and the temporary removed.
// The temporary file is "PATH.tmp-PID"; a new file is made with the
// process's umask.
[[nodiscard]] bool replace_file_whole(const std::string& path, std::string_view content, int& error);

}  // namespace corvale::platform
