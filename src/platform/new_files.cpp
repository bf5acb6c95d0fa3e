// SPDX-License-Identifier: MIT
#include "platform/new_files.h"

#include <cstring>
#include <string>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

bool directory_has_entry(const char* path) {
    DIR* listing = system_calls().opendir(path);
    if (listing == nullptr) return false;
    bool found = false;
    while (const struct dirent* entry = system_calls().readdir(listing)) {
        // Every listing may give "." and "..", so an empty directory is one with no other name.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    system_calls().closedir(listing);
    return found;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool is_directory(const std::string& path) {
    struct stat status {};
    return system_calls().stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One directory made; one already there is no failure.
bool make_one(const std::string& path, int& error) {
    if (system_calls().mkdir(path.c_str(), 0777) == 0) return true;
    // Kept before is_directory, whose stat may change errno. A plain file of that name is still
    // reported as EEXIST.
    const int failed = errno;
    if (failed == EEXIST && is_directory(path)) return true;
    error = failed;
    return false;
}

}  // namespace

bool holds_anything(const char* path) {
    struct stat status {};
    if (system_calls().stat(path, &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) return directory_has_entry(path);
    return S_ISREG(status.st_mode) && status.st_size > 0;
}

bool make_directories(const char* path, int& error) {
    const std::string whole = path;
    // Parents come first, since mkdir makes one level only: "/a/b/c" gives "/a" and "/a/b" here
    // and the whole below. Starting at 1 passes over the root's slash.
    for (std::size_t at = whole.find('/', 1); at != std::string::npos; at = whole.find('/', at + 1)) {
        // In "a//b" the second slash ends no new name.
        if (whole[at - 1] == '/') continue;
        if (!make_one(whole.substr(0, at), error)) return false;
    }
    // With a trailing slash the loop has already made the last directory; "/" alone needs none.
    if (!whole.empty() && whole.back() == '/') return true;
    return make_one(whole, error);
}

bool write_new_file(const char* path, std::string_view content, int& error) {
    const int fd = system_calls().open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        // A write may take only part of the bytes, so each turn goes on from done.
        const ssize_t wrote = system_calls().write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in. The error is taken before close
            // can change it.
            error = wrote < 0 ? errno : EIO;
            system_calls().close(fd);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close.
    if (system_calls().close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

}  // namespace corvale::platform
