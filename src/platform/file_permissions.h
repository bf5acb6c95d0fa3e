// The permissions a board file is created with: those of a file of the
// board already there, not the umask of whoever runs the program.
#pragma once

#include <string>

namespace corvale::platform {

// Gives the file open on fd the permission bits of the file at
// reference_host_path and, where the process may, its group. False when the
// reference cannot be read or the bits cannot be set.
bool copy_permissions_from(int fd, const char* reference_host_path);

// The file whose permissions every board file created from now on takes
// (BoardFile::open applies it to each file it creates); empty for none, when
// the umask decides.
void set_created_file_reference(std::string reference_host_path);
const std::string& created_file_reference();

}  // namespace corvale::platform
