// SPDX-License-Identifier: MIT
#include "platform/board_file_system.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace {

using namespace corvale::platform;
using namespace std::string_literals;

// A Gluster client's command line as /proc gives it.
std::string gluster_client(const std::string& options) {
    // The s suffix makes this a std::string, so adding '\0' appends a byte. On a plain literal it
    // would be pointer arithmetic by zero and the separator would be lost.
    std::string line = "/usr/sbin/glusterfs"s + '\0';
    // Each space becomes the NUL that ends an argument, so "--attribute-timeout 0" turns into two
    // arguments while "--attribute-timeout=0" stays one. The cases below cover both spellings.
    for (const char c : options) line += c == ' ' ? '\0' : c;
    return line + '\0' + "--volfile-server=10.77.0.1" + '\0' + "/mnt/board" + '\0';
}

// An NFS mount is judged by its super options: local_lock=none counts as safe unless nocto is
// there too. A Gluster mount is judged by its client's arguments, which must hold both direct I/O
// and a zero attribute timeout. A repeated option such as a timeout of 0 and then 1 gives unknown,
// as do the other file system types listed.
TEST(BoardFileSystemTest, TellsWhetherAMountsClientCachesAreSafe) {
    const struct {
        const char* type;
        const char* super_options;
        // Empty in the rows that are not Gluster, and in one Gluster row that has no command line
        // to judge by.
        std::string client;
        ClientCaches caches;
    } cases[] = {
        {"nfs4", "rw,vers=4.2,rsize=1048576,hard,proto=tcp,local_lock=none,addr=10.0.0.2", "", ClientCaches::safe},
        {"nfs", "rw,vers=3,hard,proto=tcp,mountproto=tcp,local_lock=none", "", ClientCaches::safe},
        {"nfs", "rw,vers=3,nolock,proto=tcp,local_lock=all", "", ClientCaches::unknown},
        {"nfs4", "rw,vers=4.1,local_lock=posix", "", ClientCaches::unknown},
        {"nfs4", "rw,vers=4.2,nocto,local_lock=none", "", ClientCaches::unknown},
        {"fuse.glusterfs", "rw,user_id=0", gluster_client("--direct-io-mode=enable --attribute-timeout=0"),
         ClientCaches::safe},
        {"fuse.glusterfs", "rw,user_id=0", gluster_client("--direct-io-mode enable --attribute-timeout 0"),
         ClientCaches::safe},
        {"fuse.glusterfs", "rw,user_id=0", gluster_client("--direct-io-mode=enable"), ClientCaches::unknown},
        {"fuse.glusterfs", "rw,user_id=0", gluster_client("--attribute-timeout=0"), ClientCaches::unknown},
        {"fuse.glusterfs", "rw,user_id=0",
         gluster_client("--direct-io-mode=enable --attribute-timeout=0 --attribute-timeout=1"), ClientCaches::unknown},
        {"fuse.glusterfs", "rw,user_id=0", "", ClientCaches::unknown},
        {"cifs", "rw,vers=3.1.1,cache=strict", "", ClientCaches::unknown},
        {"fuse.sshfs", "rw,user_id=0", "", ClientCaches::unknown},
        {"9p", "rw,trans=virtio", "", ClientCaches::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caches_of_mount(c.type, c.super_options, c.client), c.caches) << c.type << " " << c.super_options;
}

// A local disk gets no notice; a file system whose magic number is a
// network one but whose mount cannot be looked at is one kestr cannot tell.
TEST(BoardFileSystemTest, AsksTheMagicNumberThenTheMountTable) {
    const corvale::testing::TempDir scratch;
    const char* directory = scratch.path().c_str();
    const BoardFileSystem local = board_file_system(directory);
    EXPECT_EQ(local.caches, ClientCaches::local);
    EXPECT_EQ(local.type, "");
    // The local case has to run before this point, on the real calls. The replacements below build
    // on each other: the failing open is tried while statfs still reports the changed magic
    // number.
    SystemCallsGuard guard;
    // The real call fills the whole structure first, so only the magic number differs from the
    // truth.
    system_calls().statfs = [](const char* path, struct statfs* status) {
        const int result = real_system_calls().statfs(path, status);
        status->f_type = 0x6969;
        return result;
    };
    const BoardFileSystem nfs = board_file_system(directory);
    EXPECT_EQ(nfs.caches, ClientCaches::unknown) << "the mount table names the local disk's type";
    EXPECT_NE(nfs.type, "");
    // With no file to be opened the mount table cannot be read, so the type expected below can
    // come only from the magic number.
    system_calls().open = [](const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    const BoardFileSystem unreadable = board_file_system(directory);
    EXPECT_EQ(unreadable.caches, ClientCaches::unknown);
    EXPECT_EQ(unreadable.type, "nfs");
    // Without a magic number nothing marks the directory as a network one, so the answer falls
    // back to local, even with open still failing.
    system_calls().statfs = [](const char*, struct statfs*) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(board_file_system(directory).caches, ClientCaches::local);
}

}  // namespace
