// SPDX-License-Identifier: MIT
// In-process board tests: a Board whose bbs_dir is a scratch directory, and
// a system-call recorder that counts waits instead of making them, records
// the board files' locks and transfers, and injects the faults a test wishes.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "fileio/shared_file.h"
#include "platform/clock.h"
#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/clock_seams.h"
#include "support/failure_of.h"
#include "support/syscall_recorder.h"
#include "support/virtual_clock.h"

namespace corvale::testing {

// Faults a board test wishes on the board files' transfers and locks; its
// fixture's recorder acts on them. Each counter is the number of calls still
// to fail.
struct Faults {
    int failed_transfers = 0;  // a read or write fails at once with EIO
    int short_reads = 0;       // a read moves half its bytes, and the next transfer nothing
    int short_writes = 0;      // a write moves half its bytes, and the next transfer nothing
    // Region locks on data bytes are refused until this much has been waited.
    unsigned refuse_locks_until_us = 0;
    // When set, short_reads strike only reads of the file of this name.
    std::string short_read_file;
    bool ending_transfer = false;  // a short transfer was made: the next one moves nothing
};

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.file("MWORK"));
        use_bbs_dir(dir_.path());
        board.place.access.set_locks_work(true);
        recorder.fail = [this](const Call& transfer) { return fails(transfer); };
        recorder.shorten = [this](const Call& transfer) { return shortened(transfer); };
        recorder.refuse = [this](const Call&) { return recorder.waited_us < faults.refuse_locks_until_us; };
    }
    void TearDown() override { board.close_board_files(); }

    void use_bbs_dir(const std::string& directory) {
        ASSERT_LT(directory.size(), bbs_dir_size);
        std::snprintf(board.place.bbs_dir, bbs_dir_size, "%s", directory.c_str());
    }
    std::string mwork(const std::string& name) const { return mwork_path(dir_.path(), name); }
    // Paths compare as the host spells them: Windows is given backslashes.
    int times_opened(const std::string& host_path) const {
        const std::filesystem::path wanted = std::filesystem::path(host_path).lexically_normal();
        int times = 0;
        for (const std::string& path : recorder.opened)
            times += std::filesystem::path(path).lexically_normal() == wanted ? 1 : 0;
        return times;
    }
    // Data-region locks and unlocks, reads and writes, in order, by file name:
    // "lock MCONF.DAT 0+256", "read MCONF.DAT 256", "unlock MCONF.DAT 0+256".
    std::vector<std::string> log() const {
        std::vector<std::string> entries;
        for (const Call& call : recorder.calls) {
            if (!call.positioned) continue;
            const std::string named = " " + call.file + " " + std::to_string(call.start);
            switch (call.kind) {
                case CallKind::read_lock:
                case CallKind::write_lock:
                    entries.push_back("lock" + named + "+" + std::to_string(call.length));
                    break;
                case CallKind::unlock:
                    entries.push_back("unlock" + named + "+" + std::to_string(call.length));
                    break;
                case CallKind::read:
                case CallKind::write:
                    entries.push_back(std::string(call.kind == CallKind::read ? "read " : "write ") + call.file + " " +
                                      std::to_string(call.length));
                    break;
            }
        }
        return entries;
    }

    SystemCallRecorder recorder;  // first made and last gone: the board's calls all go through it
    Faults faults;
    TempDir dir_;
    Board board;
    SystemFiles& system = board.system;
    ConferenceFiles& conferences = board.conferences;
    UserBase& users = board.users;

private:
    // Only the board's own transfers (at a position of their own) are struck;
    // a short one leaves the next to move nothing.
    bool fails(const Call& transfer) {
        if (!transfer.positioned || faults.ending_transfer || faults.failed_transfers == 0) return false;
        --faults.failed_transfers;
        return true;
    }
    std::size_t shortened(const Call& transfer) {
        const auto count = static_cast<std::size_t>(transfer.length);
        if (!transfer.positioned) return count;
        if (faults.ending_transfer) {
            faults.ending_transfer = false;
            return 0;
        }
        const bool struck_file = faults.short_read_file.empty() || faults.short_read_file == transfer.file;
        int& shorts = transfer.kind == CallKind::read ? faults.short_reads : faults.short_writes;
        if (shorts == 0 || count <= 1 || (transfer.kind == CallKind::read && !struck_file)) return count;
        --shorts;
        faults.ending_transfer = true;
        return count / 2;
    }
};

// Bytes of seeded noise, for files whose every byte must be carried through.
inline std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

}  // namespace corvale::testing
