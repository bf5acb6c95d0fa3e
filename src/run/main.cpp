// SPDX-License-Identifier: MIT
#include "platform/console.h"
#include "run/kestr_main.h"

// Hands kestr_main's exit code to exit_process to end the process.
int main(int argc, char** argv) { corvale::platform::exit_process(corvale::kestr_main(argc, argv)); }
