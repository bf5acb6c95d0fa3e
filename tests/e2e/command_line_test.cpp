// SPDX-License-Identifier: MIT
// The command lines of kestr and its companion programs, run for real:
// --help, --version, unknown options, names beginning with '-' after "--",
// and kestr's --dry-run. None of these writes anything into the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"
#include "tools/board_snapshot.h"

namespace corvale::testing {
namespace {

// Runs the four programs as separate processes and checks their exit codes, their output and what
// they leave on disk. Most tests build a JobBoard, run a program in its directory and, where
// nothing may be written, compare a snapshot taken before with one taken after. programs()
// supplies each program's path and a set of working arguments, so that a rule shared by all is
// tested in one loop. Exit code 2 stands for bad usage throughout, while 1 is a run that was
// understood but met a problem.
const std::string tools_dir = CORVALE_TOOLS_DIR;

struct Program {
    const char* name;
    std::string path;
    std::vector<std::string> valid_arguments;  // a run that works on the board below
};

const std::vector<Program>& programs() {
    // The order matters: HelpListsEveryOption pairs its own list with this one by index. Built on
    // the first call, which comes from a running test, so tools_dir is already set.
    static const std::vector<Program> all = {
        {"kestr", KESTR_PATH, {"JOB.CFG"}},
        {"kestr-check", tools_dir + "/kestr-check", {"JOB.CFG"}},
        {"kestr-read", tools_dir + "/kestr-read", {".", "1"}},
        {"kestr-sample-board", tools_dir + "/kestr-sample-board", {"NEW"}},
    };
    return all;
}

// With 0 as the last position to try, rfind tests only the start of the text and does not search
// further.
bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A board with a job that would post two copies into conference 1.
struct JobBoard {
    TempDir dir;
    // The job's name can be chosen so that a test can use one beginning with a dash.
    explicit JobBoard(const std::string& job_name = "JOB.CFG") {
        BoardSpec spec;
        // A relative path keeps the temporary directory's name out of the board's setup. Some
        // tests compare the output of runs on two boards whose directories differ.
        spec.main_dir = ".";
        spec.conferences = {FixtureConference{3, 1}};
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
        build_board(dir.path(), spec);
        write_job(dir.path(), job_name, "MSG.TXT", "NAMES.TXT", "1", "Meeting");
        // "sysop x" matches no user above, so checking this job ends with exit code 1. Tests that
        // compare exit codes rely on that.
        write_names(dir.file("NAMES.TXT"), {"john smith", "sysop x"});
        write_text(dir.file("MSG.TXT"), "Hello\r\n");
    }
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        return run_process(program, arguments, {dir.path(), {}});
    }
};

TEST(CommandLine, HelpAndVersionEndWithZeroAndWriteNothing) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        JobBoard board;
        const auto before = snapshot(board.dir.path());
        const ProcessResult help = board.run(program.path, {"--help"});
        EXPECT_EQ(help.exit_code, 0);
        // The space after the name is part of the check: without it, the usage text of kestr-check
        // would also pass for that of kestr.
        EXPECT_TRUE(starts_with(help.standard_output, std::string("Usage: ") + program.name + " "))
            << help.standard_output;
        EXPECT_EQ(help.standard_error, "");
        const ProcessResult version = board.run(program.path, {"--version"});
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.standard_output, std::string(program.name) + " (Corvale) " CORVALE_VERSION "\n");
        EXPECT_EQ(snapshot(board.dir.path()), before);
    }
}

// An unknown option, wherever it stands among the arguments that would
// otherwise run, ends with exit code 2 and one usage line, before anything
// is opened.
TEST(CommandLine, UnknownOptionIsRefusedWithTwoAndAUsageLine) {
    for (const Program& program : programs()) {
        // A dash alone counts as an unknown option too.
        for (const std::string bogus : {"--bogus", "-x", "-"}) {
            SCOPED_TRACE(std::string(program.name) + " " + bogus);
            // The arguments after the bogus option would work by themselves, so the refusal can
            // only come from the option and not from a missing operand.
            std::vector<std::string> arguments{bogus};
            arguments.insert(arguments.end(), program.valid_arguments.begin(), program.valid_arguments.end());
            JobBoard board;
            const auto before = snapshot(board.dir.path());
            const ProcessResult result = board.run(program.path, arguments);
            EXPECT_EQ(result.exit_code, 2);
            EXPECT_EQ(result.standard_output, "");
            EXPECT_TRUE(starts_with(result.standard_error, std::string(program.name) + ": unknown option " + bogus +
                                                               "\nUsage: " + program.name + " "))
                << result.standard_error;
            // Two line feeds mean the error line and one usage line, with nothing after them. The
            // check on the start alone would let further text through.
            EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 2);
            EXPECT_EQ(snapshot(board.dir.path()), before);
        }
    }
}

// A name beginning with '-' is an option unless "--" comes first.
TEST(CommandLine, NameBeginningWithADashIsTakenAfterDoubleDash) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::string expected_in_output;
    };
    // The line feed that opens the kestr text pins the match to the start of a line. The name is
    // written "sysop x" in the names file and appears as "Sysop X".
    const Case cases[] = {
        {"kestr", {"--", "-JOB.CFG"}, "\nMessage Send to Sysop X\n"},
        {"kestr-check", {"--", "-JOB.CFG"}, "Recipients: 2\n"},
        {"kestr-sample-board", {"--", "-NEW"}, "Sample board written to -NEW\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        JobBoard board("-JOB.CFG");
        const std::string path = std::string(c.program) == "kestr" ? KESTR_PATH : tools_dir + "/" + c.program;
        // The name alone, without the double dash, must be refused. The same board then serves for
        // the accepted run.
        EXPECT_EQ(board.run(path, {c.arguments.back()}).exit_code, 2);
        const ProcessResult result = board.run(path, c.arguments);
        // The exit code is left out of this check because kestr-check ends with 1 on this board,
        // whose second recipient is unknown.
        EXPECT_NE(result.standard_output.find(c.expected_in_output), std::string::npos) << result.standard_output;
    }
    // For kestr-read the dashed operand is the board directory itself, so the board is built one
    // level down and the program is started in its parent.
    TempDir parent;
    // The 7 given to the conference is what the program reports as its last message number.
    build_board(parent.file("-BOARD"), BoardSpec{"", "Sysop", 0, 0, {FixtureConference{7, 1}}});
    const ProcessResult read = run_process(tools_dir + "/kestr-read", {"--", "-BOARD", "1"}, {parent.path(), {}});
    EXPECT_EQ(read.exit_code, 0) << read.standard_error;
    EXPECT_EQ(read.standard_output,
              "Conference 1: no messages yet (its PTR, IDX and TXT files do not exist), "
              "last message number 7\n");
}

TEST(CommandLine, DryRunPrintsWhatKestrCheckPrintsAndWritesNothing) {
    JobBoard board;
    const auto before = snapshot(board.dir.path());
    const ProcessResult check = board.run(tools_dir + "/kestr-check", {"JOB.CFG"});
    // Fixes the value that the dry runs are measured against. Since it is not zero, a dry run that
    // ended with 0 regardless would be caught.
    ASSERT_EQ(check.exit_code, 1);  // Sysop X is not in the user base
    for (const std::string flag : {"--dry-run", "-n"}) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{flag, "JOB.CFG"}, {flag, "--", "JOB.CFG"}}) {
            // All four runs, two flags with and without the double dash, share one board. The
            // snapshot after each shows that the next one starts from the same state.
            const ProcessResult dry = board.run(KESTR_PATH, arguments);
            EXPECT_EQ(dry.exit_code, check.exit_code);
            EXPECT_EQ(dry.standard_output, check.standard_output);
            EXPECT_EQ(snapshot(board.dir.path()), before);
        }
    }
}

// The option typed after the job file would, if ignored, let the job post
// (or be checked) other than asked: kestr and kestr-check refuse it alike.
TEST(CommandLine, AnOptionAfterTheJobFileIsRefusedBeforeOpeningAnything) {
    for (const std::string& program : {std::string(KESTR_PATH), tools_dir + "/kestr-check"}) {
        const std::string name = program == KESTR_PATH ? "kestr" : "kestr-check";
        // The last two rows are the less obvious ones. A double dash before the job file does not
        // turn a later --dry-run into an ordinary word, and --help after an ignored word is
        // refused, not answered.
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"JOB.CFG", "--dry-run"},
                                                          {"JOB.CFG", "-n"},
                                                          {"JOB.CFG", "--utf8"},
                                                          {"JOB.CFG", "--strict"},
                                                          {"--", "JOB.CFG", "--dry-run"},
                                                          {"--utf8", "JOB.CFG", "IGNORED", "--help"}}) {
            SCOPED_TRACE(name + " " + arguments[1]);
            JobBoard board;
            const auto before = snapshot(board.dir.path());
            const ProcessResult result = board.run(program, arguments);
            EXPECT_EQ(result.exit_code, 2);
            EXPECT_EQ(result.standard_output, "");  // not even the banner: the job file was never read
            EXPECT_TRUE(starts_with(result.standard_error, name + ": options come before the job file: "))
                << result.standard_error;
            EXPECT_EQ(snapshot(board.dir.path()), before);
        }
    }
}

// Words after the job file that are not options are ignored by both, as the
// board's own program ignores them.
TEST(CommandLine, OtherWordsAfterTheJobFileAreIgnoredByBoth) {
    for (const std::string& program : {tools_dir + "/kestr-check", std::string(KESTR_PATH)}) {
        SCOPED_TRACE(program);
        // Two boards are needed because kestr really posts here: a second run on the same board
        // would start from the messages of the first.
        JobBoard plain;
        JobBoard extra;
        const ProcessResult without = plain.run(program, {"JOB.CFG"});
        const ProcessResult with = extra.run(program, {"JOB.CFG", "EXTRA", "WORDS"});
        EXPECT_EQ(with.exit_code, without.exit_code);
        EXPECT_EQ(with.standard_output, without.standard_output);
        // Only the sizes of the snapshots are compared, so a difference in content between the two
        // runs does not fail the test.
        EXPECT_EQ(snapshot(extra.dir.path()).size(), snapshot(plain.dir.path()).size());
    }
}

// -C DIR and --directory DIR run as if started in DIR, so cron needs no cd.
TEST(CommandLine, DirectoryOptionRunsAsIfStartedThere) {
    for (const Program& program : programs()) {
        for (const std::string flag : {"-C", "--directory"}) {
            SCOPED_TRACE(std::string(program.name) + " " + flag);
            // Each run gets a fresh board, since kestr posts into it and kestr-sample-board
            // creates NEW in it. Without that the second run would not start from the same state.
            JobBoard board;
            const ProcessResult here = board.run(program.path, program.valid_arguments);
            JobBoard other;
            std::vector<std::string> arguments{flag, other.dir.path()};
            arguments.insert(arguments.end(), program.valid_arguments.begin(), program.valid_arguments.end());
            // No working directory is passed, so the option alone must lead the program to the
            // board. Operands such as JOB.CFG and "." are relative, and they work only if the
            // directory is entered before they are opened.
            const ProcessResult there = run_process(program.path, arguments);
            EXPECT_EQ(there.exit_code, here.exit_code) << there.standard_error;
            EXPECT_EQ(there.standard_output, here.standard_output);
        }
    }
    // A directory that cannot be entered gives 1 and not 2: the command line itself was correct.
    const ProcessResult missing = run_process(tools_dir + "/kestr-check", {"-C", "/nonexistent/board", "JOB.CFG"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.standard_error,
              "kestr-check: cannot enter the directory /nonexistent/board: No such file or directory\n");
}

// --help names every option a program takes, --help and --version included,
// and says how words after the operands are taken.
TEST(CommandLine, HelpListsEveryOption) {
    const std::vector<std::string> common = {"-C, --directory DIR", "-h, --help", "--version"};
    // Must list the programs in the same order as programs(), because the loop takes the path from
    // there by index. An entry out of place would check one program's help against another's
    // options.
    const std::vector<std::pair<std::string, std::vector<std::string>>> own = {
        {"kestr", {"-n, --dry-run", "-q, --quiet", "--utf8", "--strict", "--skip-posted", "--report FILE"}},
        {"kestr-check", {"--utf8", "--strict", "--skip-posted", "--report FILE"}},
        {"kestr-read", {"--from N", "--text", "--raw", "--verify"}},
        {"kestr-sample-board", {}},
    };
    for (std::size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(own[i].first);
        const ProcessResult help = run_process(programs()[i].path, {"--help"});
        std::vector<std::string> options = own[i].second;
        options.insert(options.end(), common.begin(), common.end());
        // The two spaces before and the one after tie the match to an entry of the option list. An
        // option that is merely named in the usage line in brackets, such as [--utf8], does not
        // count.
        for (const std::string& option : options)
            EXPECT_NE(help.standard_output.find("  " + option + " "), std::string::npos)
                << option << help.standard_output;
        EXPECT_NE(help.standard_output.find("ignored"), std::string::npos) << help.standard_output;
    }
}

// A double dash alone names no job file either, so it is refused like the options. The whole of
// standard error is compared, usage line included, so a change to kestr's options must be carried
// into this text.
TEST(CommandLine, OptionsWithoutAJobFileAreBadUsage) {
    JobBoard board;
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--dry-run"}, {"--utf8"}, {"--"}}) {
        const ProcessResult result = board.run(KESTR_PATH, arguments);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.standard_error,
                  "kestr: a job file is needed\nUsage: kestr [--dry-run] [--quiet] [--utf8] [--strict] [--skip-posted] "
                  "[--report FILE] [-C DIR] "
                  "[--] JOBFILE\n");
    }
}

}  // namespace
}  // namespace corvale::testing
