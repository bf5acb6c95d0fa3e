// SPDX-License-Identifier: MIT
// What file system the board is on, as far as several machines sharing it
// are concerned: a local one, or a network or FUSE file system whose client
// caches either are known to be safe for several machines or cannot be told.
#pragma once

#include <string>

namespace corvale::platform {

enum class ClientCaches {
    local,    // not a network or FUSE file system: nothing to say
    safe,     // NFS with its default cache consistency, Gluster mounted without caches
    unknown,  // a network or FUSE file system whose caches cannot be told
};

struct BoardFileSystem {
    ClientCaches caches = ClientCaches::local;
    std::string type;  // as the mount table names it: "nfs4", "fuse.glusterfs"; empty when local
};

// Asks the file system's magic number of the board's directory (a DOS or
// host path), then the mount table and, for Gluster, the command line of
// the mount's client. Anything that cannot be looked at makes the answer
// local when the magic number is not known, and unknown when it is.
BoardFileSystem board_file_system(const char* board_directory);

// The parts of the answer that need no system, for tests: a mount-table
// line's file-system type, its super options and, for Gluster, its client's
// command line as /proc gives it, each argument ended by a NUL (empty when
// no client was found).
ClientCaches caches_of_mount(const std::string& type, const std::string& super_options,
                             const std::string& gluster_command_line);

}  // namespace corvale::platform
