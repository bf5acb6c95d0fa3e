// SPDX-License-Identifier: MIT
// Waits until the system lists a lock request on a file that is waiting for
// another's lock, so that a test can act on a waiter known to be asleep in
// the system (release the holder, send it a signal).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace corvale::testing {

inline void until_a_lock_request_waits_on(const std::string& path) {
    struct stat file;
    ::stat(path.c_str(), &file);
    // Appended, not ":" + ...: that trips GCC 12's -Wrestrict false alarm at -O3 (GCC bug 105329).
    std::string inode(1, ':');
    inode.append(std::to_string(file.st_ino)).append(1, ' ');
    for (;;) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace corvale::testing
