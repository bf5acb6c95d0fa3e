// SPDX-License-Identifier: MIT
// One board on a GlusterFS volume mounted twice, as two machines would: real
// kestr processes post through both mounts at once, round after round, the
// first posts of a conference racing to create its files. Run by
// netfs_test.sh, which sets up the volumes and passes their mount points:
//
//   CORVALE_NETFS_EXACT_A, CORVALE_NETFS_EXACT_B
//       two mounts of a volume with the client caches off;
//   CORVALE_NETFS_CONTROL_A, CORVALE_NETFS_CONTROL_B
//       two mounts of a volume with Gluster's default caches.
//
// Checked through each mount: numbers unique and ascending, every block its
// own text, the index whole, every counter raised once a copy, the files the
// same through both mounts, kestr-read --verify clean.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

constexpr int posters_per_mount = 8;
constexpr int copies_per_poster = 20;
constexpr int rounds = 3;
constexpr int conference_count = 2;
constexpr int file_area_count = 1;
const std::vector<std::string> recipients = {"Ann Able", "Bob Baker", "Cy Cole", "Di Dunn", "Ed Eames"};
const std::vector<std::int16_t> messages_for_before = {3, 0};

std::string mount_point(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

struct Mounts {
    std::string a, b;
    bool given() const { return !a.empty() && !b.empty(); }
};

Mounts exact_mounts() { return {mount_point("CORVALE_NETFS_EXACT_A"), mount_point("CORVALE_NETFS_EXACT_B")}; }
Mounts control_mounts() { return {mount_point("CORVALE_NETFS_CONTROL_A"), mount_point("CORVALE_NETFS_CONTROL_B")}; }

// Posters 0-7 post through mount A, 8-15 through B; within each mount half
// post into conference 1, which holds messages, and half into conference 2,
// which has no message files until the first posts make them.
int conference_of(int poster) { return poster % 2 == 0 ? 1 : 2; }
bool through_b(int poster) { return poster >= posters_per_mount; }
std::string subject_of(int poster) { return "Node " + std::to_string(poster); }
int recipient_of(int poster, int copy) { return (poster + copy) % static_cast<int>(recipients.size()); }

// Every fourth poster sends a long text, stored packed.
std::vector<std::string> lines_of(int poster) {
    const std::string line = "Node " + std::to_string(poster) + " greets the other machine.";
    return poster % 4 == 0 ? std::vector<std::string>(25, line) : std::vector<std::string>{line};
}

BoardSpec board_spec(const std::string& main_dir = "") {
    BoardSpec spec;
    spec.main_dir = main_dir;
    spec.message_total = 1000;
    spec.conferences.resize(conference_count);
    spec.conferences[0].last_message_number = 40;
    spec.conferences[0].messages = {FixtureMessage{39}, FixtureMessage{40}};
    spec.file_area_count = file_area_count;
    spec.users.push_back({"Sysop", "", 500, {}});
    for (const std::string& name : recipients) spec.users.push_back({name, "", 0, messages_for_before});
    return spec;
}

// What the board must hold after the given number of whole rounds.
BoardExpectation expectation_after(int rounds_done) {
    const BoardSpec spec = board_spec();
    const int per_conference = rounds_done * posters_per_mount * copies_per_poster;  // half of 2 x 8 posters
    BoardExpectation expected;
    expected.conferences[1] = {2, 40, per_conference};
    expected.conferences[2] = {0, 0, per_conference};
    expected.text_by_subject["Earlier message"] = stored_text(FixtureMessage{}.lines);
    for (int p = 0; p < 2 * posters_per_mount; ++p) expected.text_by_subject[subject_of(p)] = stored_text(lines_of(p));
    expected.message_total_before = spec.message_total;
    expected.messages_posted_before = spec.users[0].messages_posted;
    expected.conference_count = conference_count;
    expected.file_area_count = file_area_count;
    for (int user = 2; user <= static_cast<int>(recipients.size()) + 1; ++user)
        for (int c = 1; c <= conference_count; ++c)
            expected.messages_for_user[{user, c}] = {messages_for_before[c - 1], 0};
    for (int p = 0; p < 2 * posters_per_mount; ++p)
        for (int copy = 0; copy < copies_per_poster; ++copy)
            expected.messages_for_user[{recipient_of(p, copy) + 2, conference_of(p)}].second += rounds_done;
    return expected;
}

std::string tools_program(const char* name) { return std::string(CORVALE_TOOLS_DIR) + "/" + name; }

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// What the posters of one round printed.
struct Round {
    std::vector<int> exit_codes;
    std::vector<std::string> outputs, errors;
    int copies_sent = 0;
};

// The board is made through mount A; each poster is a node of its own with
// a local working directory whose SYSDAT2.DAT names the board as its mount
// shows it.
class CrossMountBoard {
public:
    explicit CrossMountBoard(const Mounts& mounts) : mounts_(mounts) {
        std::filesystem::remove_all(board_a());
        build_board(board_a(), board_spec());
        TempDir named_through_b;
        build_board(named_through_b.path(), board_spec(board_b()));
        for (int p = 0; p < 2 * posters_per_mount; ++p) {
            const std::string node = nodes_.file("node" + std::to_string(p));
            std::filesystem::create_directory(node);
            const std::string& sysdat2_from = through_b(p) ? named_through_b.path() : board_a();
            std::filesystem::copy_file(sysdat2_from + "/SYSDAT2.DAT", node + "/SYSDAT2.DAT");
            write_job(node, "JOB.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(conference_of(p)), subject_of(p));
            std::vector<std::string> names;
            for (int copy = 0; copy < copies_per_poster; ++copy) names.push_back(recipients[recipient_of(p, copy)]);
            write_names(node + "/NAMES.TXT", names);
            write_text(node + "/MSG.TXT", message_file_text(lines_of(p)));
        }
    }
    ~CrossMountBoard() { std::filesystem::remove_all(board_a()); }

    std::string board_a() const { return mounts_.a + "/board"; }
    std::string board_b() const { return mounts_.b + "/board"; }

    Round post_round() const {
        std::vector<ChildProcess> children;
        {
            Barrier barrier;
            for (int p = 0; p < 2 * posters_per_mount; ++p)
                children.push_back(barrier.start({nodes_.file("node" + std::to_string(p)), "JOB.CFG"}));
            barrier.release();
        }
        Round round;
        for (const ChildProcess& child : children) {
            const ProcessResult result = wait_for_process(child);
            round.exit_codes.push_back(result.exit_code);
            round.outputs.push_back(result.standard_output);
            round.errors.push_back(result.standard_error);
            round.copies_sent += count_of(result.standard_output, "Message Send to ");
        }
        return round;
    }

    // Every broken promise, as seen through each mount and between them.
    std::vector<std::string> violations(int rounds_done) const {
        std::vector<std::string> found;
        ProcessOptions together;
        together.error_into_output = true;
        for (const auto& [name, board] : {std::pair{"A", board_a()}, std::pair{"B", board_b()}}) {
            for (const std::string& line : complete_run_violations(board, expectation_after(rounds_done)))
                found.push_back(std::string("through ") + name + ": " + line);
            for (int conference = 1; conference <= conference_count; ++conference) {
                const ProcessResult verify =
                    run_process(tools_program("kestr-read"), {board, std::to_string(conference), "--verify"}, together);
                if (verify.exit_code != 0)
                    found.push_back(std::string("through ") + name + ": kestr-read --verify conference " +
                                    std::to_string(conference) + ":\n" + verify.standard_output);
            }
        }
        if (snapshot_board(board_a()) != snapshot_board(board_b()))
            found.push_back("the board's files differ through A and B");
        return found;
    }

private:
    Mounts mounts_;
    TempDir nodes_;
};

// What a run lost: copies reported sent that left no header, numbers taken
// twice, text blocks two headers share.
struct Losses {
    int headers = 0, duplicated_numbers = 0, lost = 0, shared_blocks = 0;
};

Losses losses_of(const std::string& board, int copies_sent) {
    Losses losses;
    for (int conference = 1; conference <= conference_count; ++conference) {
        const std::vector<std::uint8_t> ptr = read_file(conference_path(board, conference, "PTR"));
        std::set<std::int32_t> numbers, offsets;
        const int headers = static_cast<int>(ptr.size() / 239);
        for (int record = 1; record <= headers; ++record) {
            const HeaderView header = header_at(ptr, record);
            if (!numbers.insert(header.message_number).second) ++losses.duplicated_numbers;
            if (!offsets.insert(header.text_offset).second) ++losses.shared_blocks;
        }
        losses.headers += headers;
    }
    losses.lost = copies_sent + 2 - losses.headers;  // the board held two messages before
    return losses;
}

// One node's job of the given number of copies into conference 1, on a
// board at board_dir that the node names as named_dir.
struct OneJob {
    OneJob(const std::string& board_dir, const std::string& named_dir, int copies) : board(board_dir) {
        std::filesystem::remove_all(board);
        build_board(board, board_spec(named_dir));
        std::filesystem::copy_file(board + "/SYSDAT2.DAT", node.file("SYSDAT2.DAT"));
        write_job(node.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", subject_of(0));
        std::vector<std::string> names;
        for (int copy = 0; copy < copies; ++copy) names.push_back(recipients[copy % recipients.size()]);
        write_names(node.file("NAMES.TXT"), names);
        write_text(node.file("MSG.TXT"), message_file_text(lines_of(0)));
        expected = expectation_after(0);
        expected.conferences.erase(2);
        expected.conferences[1].posted = copies;
        for (int copy = 0; copy < copies; ++copy)
            ++expected.messages_for_user[{static_cast<int>(copy % recipients.size()) + 2, 1}].second;
    }
    ~OneJob() { std::filesystem::remove_all(board); }
    KestrLaunch launch() const { return {node.path(), "JOB.CFG"}; }

    std::string board;
    TempDir node;
    BoardExpectation expected;
};

class CrossMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!exact_mounts().given() || !control_mounts().given())
            GTEST_SKIP() << "run by netfs_test.sh, which mounts the volumes";
    }
};

TEST_F(CrossMountTest, PostersOnBothMountsKeepEveryNumberBlockAndCounter) {
    const CrossMountBoard board(exact_mounts());
    int copies = 0;
    for (int round = 1; round <= rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Round posted = board.post_round();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int p = 0; p < 2 * posters_per_mount; ++p) {
            ASSERT_EQ(posted.exit_codes[p], 0) << "round " << round << " poster " << p << ":\n"
                                               << posted.outputs[p] << posted.errors[p];
            EXPECT_NE(posted.errors[p].find("whose client caches are set safe for several machines"), std::string::npos)
                << posted.errors[p];
            EXPECT_EQ(posted.errors[p].find("takes no byte-range locks"), std::string::npos) << posted.errors[p];
        }
        ASSERT_EQ(posted.copies_sent, 2 * posters_per_mount * copies_per_poster) << "round " << round;
        copies += posted.copies_sent;
        const std::vector<std::string> found = board.violations(round);
        ASSERT_TRUE(found.empty()) << "round " << round << ":\n" << joined(found);
        const Losses losses = losses_of(board.board_b(), copies);
        for (const auto& entry : std::filesystem::directory_iterator(board.board_a()))
            EXPECT_EQ(entry.path().filename().string().rfind("kestr-lock-probe.", 0), std::string::npos)
                << "the lock probe's scratch file is left: " << entry.path();
        std::cout << "round " << round << ": " << posted.copies_sent << " copies in " << seconds << " s, " << copies
                  << " in all, " << losses.lost << " lost, " << losses.duplicated_numbers << " duplicated\n";
    }
}

// The same run on mounts with Gluster's default caches: the check must
// catch the work they lose, or it proves nothing.
TEST_F(CrossMountTest, WithDefaultCachesTheCheckFindsLostWork) {
    const CrossMountBoard board(control_mounts());
    int copies = 0;
    std::string error;
    for (int round = 1; round <= rounds; ++round) {
        const Round posted = board.post_round();
        copies += posted.copies_sent;
        error = posted.errors.front();
    }
    EXPECT_NE(error.find("cannot be told: see the README's section on network shares"), std::string::npos) << error;
    const std::vector<std::string> found = board.violations(rounds);
    EXPECT_FALSE(found.empty());
    const Losses losses = losses_of(board.board_a(), copies);
    EXPECT_GT(losses.lost + losses.duplicated_numbers + losses.shared_blocks, 0);
    std::cout << "with default caches: " << copies << " copies reported sent, " << losses.headers << " headers, "
              << losses.lost << " lost, " << losses.duplicated_numbers << " numbers duplicated, "
              << losses.shared_blocks << " text blocks shared; first findings:\n";
    for (std::size_t i = 0; i < found.size() && i < 8; ++i) std::cout << "  " << found[i] << '\n';
}

// A record locked through one mount keeps kestr on the other waiting: the
// copy is posted only once the lock is let go.
TEST_F(CrossMountTest, ARecordLockedThroughOneMountHoldsKestrOnTheOther) {
    const Mounts mounts = exact_mounts();
    const OneJob job(mounts.a + "/held", mounts.b + "/held", 3);
    const int mconf = open(mwork_path(job.board, "MCONF.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mconf, 0);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_start = 0;
    record.l_len = 256;  // conference 1's record
    ASSERT_EQ(fcntl(mconf, F_OFD_SETLK, &record), 0);
    const std::string headers_through_b = conference_path(mounts.b + "/held", 1, "PTR");
    const std::size_t before = read_file(headers_through_b).size();
    const KestrChild kestr = start_kestr(job.launch());
    sleep_microseconds(500'000);
    EXPECT_EQ(read_file(headers_through_b).size(), before) << "posted while the record was held";
    record.l_type = F_UNLCK;
    ASSERT_EQ(fcntl(mconf, F_OFD_SETLK, &record), 0);
    close(mconf);
    const KestrResult result = wait_for_exit(kestr);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(complete_run_violations(mounts.b + "/held", job.expected).empty());
}

// The longest job, 81 copies, on the volume and on local disk: both exact.
// Their times are printed for comparison, never checked.
TEST_F(CrossMountTest, ALongJobIsExactOnTheVolumeAsOnLocalDisk) {
    const TempDir local;
    const Mounts mounts = exact_mounts();
    for (const auto& [where, board_dir] :
         {std::pair{"local disk", local.file("board")}, std::pair{"the volume", mounts.a + "/long"}}) {
        const OneJob job(board_dir, board_dir, 81);
        const auto start = std::chrono::steady_clock::now();
        const KestrResult result = run_kestr(job.launch());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.exit_code, 0) << where << ":\n" << result.output;
        EXPECT_EQ(count_of(result.output, "Message Send to "), 81) << where;
        const std::vector<std::string> found = complete_run_violations(board_dir, job.expected);
        EXPECT_TRUE(found.empty()) << where << ":\n" << joined(found);
        std::cout << "one job of 81 copies on " << where << ": " << seconds * 1000 << " ms\n";
    }
}

}  // namespace
}  // namespace corvale::testing
