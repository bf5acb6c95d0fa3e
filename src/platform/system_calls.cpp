#include "platform/system_calls.h"

#include <sys/stat.h>
#include <unistd.h>

namespace corvale::platform {
namespace {

int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int real_fcntl_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int real_stat(const char* path, struct stat* status) { return ::stat(path, status); }

const SystemCalls real_table = {
    real_open, ::close, ::read, ::write, ::lseek, real_fcntl_lock, ::fstat, ::futimens, ::ftruncate,
    real_stat, ::fchmod, ::fchown,
};

SystemCalls live_table = real_table;

}  // namespace

SystemCalls& system_calls() { return live_table; }
const SystemCalls& real_system_calls() { return real_table; }

}  // namespace corvale::platform
