// SPDX-License-Identifier: MIT
// What each host's write_access.cpp tells the write check that both hosts
// share (write_check.cpp). Inside the platform floor only.
#pragma once

#include "platform/write_access.h"

namespace corvale::platform {

// The check of a board file whose host path has resolved (check.host_path),
// finished as the host answers: the access and the errno of a refusal, with
// the file's marks where the host keeps any.
WriteCheck finish_write_check(WriteCheck check);

}  // namespace corvale::platform
