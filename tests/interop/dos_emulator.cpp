// SPDX-License-Identifier: MIT
#include "interop/dos_emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_process.h"

// Finds DOS emulators on the host and runs one as a child process, acting as a node that works on
// a shared board directory. find_emulator gives the paths and, where something is lacking, a
// message saying what to install. The DosNode constructor prepares a work directory, puts the node
// programs there and starts the emulator. From then on the two sides talk through files: the host
// polls for those the node writes and creates a flag file to let it go on. The destructor kills a
// node that is still running.
extern char** environ;

namespace corvale::testing {
namespace fs = std::filesystem;

namespace {

const char* const dosbox_x_packages = "apt-get install libsdl2-2.0-0 libpng16-16 libfreetype6 libasound2";
const char* const dosemu2_packages =
    "apt-get install --no-install-recommends libbsd0 libacl1 libcap2 libelf1 libgpm2 libjson-c5 libsearpc1 "
    "libglib2.0-0 libjansson4 libslang2 libb64-0d";

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string variable_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The lines of ldd's answer that name a library it cannot find.
std::string unloadable_libraries(const std::vector<std::string>& binaries) {
    std::string lines;
    for (const std::string& binary : binaries) {
        const ProcessResult result = run_process("/usr/bin/ldd", {binary});
        std::size_t at = 0;
        while ((at = result.standard_output.find("not found", at)) != std::string::npos) {
            // On the first line there is no newline to find. rfind then gives npos, and adding 1
            // wraps it to 0, the start of the text.
            const std::size_t start = result.standard_output.rfind('\n', at) + 1;
            lines += result.standard_output.substr(start, at - start) + "not found; ";
            // Steps over the nine characters of "not found", or the search would find the same
            // place for ever.
            at += 9;
        }
    }
    return lines;
}

// Changes the ASCII letters only and does not depend on the locale. It serves to compare file
// names, whose case can differ between DOS and the host.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Binary mode keeps the line ends as the caller wrote them, which matters for the batch file with
// its CR LF.
void write_text_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A missing file reads as an empty string. DosNode::wait_for_file relies on this to mean "not
// there yet".
std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void copy_node_programs(const fs::path& to) {
    // Existing copies are replaced, so a work directory that is used again does not run old
    // programs.
    for (const char* program : {"HOLD.COM", "TRY.COM"})
        fs::copy_file(fs::path(node_programs_directory()) / program, to / program,
                      fs::copy_options::overwrite_existing);
}

struct Launch {
    std::vector<std::string> arguments;  // the program first
    std::vector<std::pair<std::string, std::string>> environment;
    fs::path console;
};

// A node's set-up: its work directory prepared, and how to start it.
Launch dosbox_x_launch(const Emulator& emulator, const fs::path& root, const std::string& board,
                       const std::string& command) {
    // Drive C: is the node's own work directory and D: the shared board. Directory caching is
    // turned off on both, so that files made by the host or another node are seen. The mounts must
    // come before the change to C:, and the final exit ends the emulator when the command is done,
    // which is what wait_for_exit waits for.
    const std::string config =
        "[sdl]\nshowmenu=false\n[dosbox]\nquit warning=false\n[dos]\nshare=true\n"
        "[mixer]\nnosound=true\n[autoexec]\nmount -nocachedir c \"" +
        root.string() + "\"\nmount -nocachedir d \"" + board + "\"\nc:\n" + command + "\nexit\n";
    write_text_file(root / "node.conf", config);
    // The dummy drivers let it run with no display or sound device, and HOME points into the work
    // directory to keep the user's own settings out of the run.
    return {{emulator.executable, "-silent", "-conf", (root / "node.conf").string()},
            {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", root.string()}},
            root / "console.txt"};
}

Launch dosemu2_launch(const Emulator& emulator, const fs::path& root, const fs::path& drive_c, const std::string& board,
                      const std::string& command) {
    // The directory home/.dosemu must be there already. The constructor creates it on the way to
    // drive_c before calling this.
    write_text_file(root / "home/.dosemu/dosemurc",
                    "$_cpu_vm = \"emulated\"\n$_cpu_vm_dpmi = \"emulated\"\n$_sound = (off)\n$_layout = \"us\"\n");
    // Redirections and quotes would not survive -E; a batch file keeps the
    // command as it is.
    write_text_file(drive_c / "RUN.BAT", "C:\r\nCD \\\r\n" + command + "\r\n");
    // Goes up three levels from the executable: /opt/corvale-dosemu2/libexec/dosemu2/dosemu2.bin
    // gives /opt/corvale-dosemu2, under which share/comcom32 is looked up.
    const fs::path prefix = fs::path(emulator.executable).parent_path().parent_path().parent_path();
    return {{emulator.executable, "-o", (root / "boot.log").string(), "-td", "-d", board, "-E", "C:\\RUN.BAT"},
            {{"HOME", (root / "home").string()}, {"DOSEMU2_COMCOM_DIR", (prefix / "share/comcom32").string()}},
            root / "console.txt"};
}

}  // namespace

std::string node_programs_directory() { return CORVALE_DOSNODE_DIR; }

// An empty answer means that the build recorded a directory for the programs. Otherwise the answer
// is a message to show the user.
std::string node_programs_missing() {
    if (node_programs_directory().empty())
        return "the DOS node programs were not assembled: apt-get install nasm, then configure and build again";
    return {};
}

// The caller tells success by an empty missing field. The name, drive and path are filled in even
// when the emulator cannot be used, so they alone prove nothing.
Emulator find_emulator(EmulatorKind kind) {
    Emulator emulator{kind, {}, {}, {}, {}};
    std::vector<std::string> binaries;
    if (kind == EmulatorKind::dosbox_x) {
        emulator.name = "dosbox-x";
        emulator.board_drive = "D:";
        emulator.executable = variable_or("CORVALE_DOSBOX_X", CORVALE_SHARED_DIR "/dosbox-x/dosbox-x");
        // Checked first, since ldd would have nothing to examine without the file.
        if (access(emulator.executable.c_str(), X_OK) != 0) {
            emulator.missing = "DOSBox-X: no executable at " + emulator.executable +
                               "; set CORVALE_DOSBOX_X to a headless dosbox-x build (see ../shared/dosbox-x/README.md)";
            return emulator;
        }
        binaries = {emulator.executable};
        if (const std::string lost = unloadable_libraries(binaries); !lost.empty())
            emulator.missing = "DOSBox-X cannot load " + lost + "install its libraries: " + dosbox_x_packages;
        return emulator;
    }
    emulator.name = "dosemu2";
    emulator.board_drive = "F:";
    const std::string prefix = variable_or("CORVALE_DOSEMU2", "/opt/corvale-dosemu2");
    emulator.executable = prefix + "/libexec/dosemu2/dosemu2.bin";
    if (access(emulator.executable.c_str(), X_OK) != 0) {
        emulator.missing = "dosemu2: nothing at " + prefix +
                           "; unpack it with tar -xJf " CORVALE_SHARED_DIR
                           "/dosemu2/corvale-dosemu2.tar.xz -C / (as root), or set CORVALE_DOSEMU2";
        return emulator;
    }
    binaries = {emulator.executable};
    // ldd follows only what a binary itself is linked to, so the plugins are passed to it by name
    // beside the executable.
    for (const char* plugin : {"fdpp", "gpm", "json", "searpc"})
        binaries.push_back(prefix + "/lib/dosemu/libplugin_" + plugin + ".so");
    if (const std::string lost = unloadable_libraries(binaries); !lost.empty())
        emulator.missing = "dosemu2 cannot load " + lost + "install its libraries: " + dosemu2_packages;
    return emulator;
}

DosNode::DosNode(const Emulator& emulator, const std::string& work_directory, const std::string& board_directory,
                 const std::string& command) {
    const fs::path root = work_directory;
    fs::create_directories(root);
    Launch launch;
    if (emulator.kind == EmulatorKind::dosbox_x) {
        work_ = root.string();
        launch = dosbox_x_launch(emulator, root, board_directory, command);
    } else {
        const fs::path drive_c = root / "home/.dosemu/drive_c";
        fs::create_directories(drive_c);
        // work_ is the host directory that the node sees as C:. For this emulator it lies three
        // levels below the root, for the other it is the root itself. file and release depend on
        // it.
        work_ = drive_c.string();
        launch = dosemu2_launch(emulator, root, drive_c, board_directory, command);
    }
    copy_node_programs(work_);
    // The pointer arrays lead into strings that must stay alive until execve, hence the named
    // locals. Building them before the fork also spares the child from allocating memory, which is
    // risky there if another thread held the allocator's lock.
    std::vector<char*> argv = exec_pointers(launch.arguments);
    std::vector<std::string> environment = environment_with(launch.environment);
    std::vector<char*> envp = exec_pointers(environment);
    const std::string console = launch.console.string();

    // dosemu2 stops reading its input at the end of it, and may then never
    // end: the node's standard input is a pipe kept open.
    int input[2];
    // Close-on-exec keeps both ends out of other programs started by this process. The child's
    // standard input survives because dup2 does not pass the flag on to the copy.
    if (pipe2(input, O_CLOEXEC) != 0) return;
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(input[0], STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(out, STDERR_FILENO) < 0 || chdir(root.c_str()) != 0)
            _exit(127);
        // Returns only if the program could not be started. _exit then leaves without running the
        // parent's exit handlers or flushing its copied buffers.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(input[0]);
    // Holding the write end open is what keeps the node from seeing an end of input.
    input_ = input[1];
}

DosNode::~DosNode() {
    // The test for a positive value matters: kill with 0 would signal this process's whole group,
    // and with -1 every process it may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Collects the killed child so that no zombie is left, trying again if a signal interrupts
        // the wait.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (input_ >= 0) close(input_);
}

std::string DosNode::file(const std::string& name) const {
    std::error_code error;
    // The directory is searched because the host may be case-sensitive while the node's spelling
    // can vary. With the error argument, a directory that cannot be opened gives no entries
    // instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(work_, error))
        if (lower(entry.path().filename().string()) == lower(name)) return read_text_file(entry.path());
    return {};
}

bool DosNode::wait_for_file(const std::string& name, std::string& contents, std::chrono::milliseconds timeout) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        contents = file(name);
        // A file that exists but is still empty counts as not ready. The loop looks once even with
        // a timeout of 0.
        if (!contents.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < deadline);
    return false;
}

// The flag goes into work_, so the node finds it in the root of its C: drive.
void DosNode::release() const { write_text_file(fs::path(work_) / "GO.FLG", "go\r\n"); }

bool DosNode::wait_for_exit(std::chrono::milliseconds timeout) {
    // 0 means that the child was collected by an earlier call, so the answer stays true. A
    // negative value means that there is no child to wait for.
    if (pid_ <= 0) return pid_ == 0;
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than an interruption means there is
        // nothing left to wait for and is taken as the end.
        if (ended == pid_ || (ended < 0 && errno != EINTR)) {
            ended_ = Clock::now();
            // Once collected, the number may be given to another process. Clearing it keeps the
            // destructor from killing that one.
            pid_ = 0;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    } while (Clock::now() < deadline);
    return false;
}

std::string DosNode::console() const {
    // Undoes the choice made in the constructor: from root/home/.dosemu/drive_c three steps up
    // lead back to the root, where console.txt lies for both emulators.
    const fs::path root = fs::path(work_).filename() == "drive_c"
                              ? fs::path(work_).parent_path().parent_path().parent_path()
                              : fs::path(work_);
    return read_text_file(root / "console.txt");
}

}  // namespace corvale::testing
