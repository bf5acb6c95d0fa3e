// SPDX-License-Identifier: MIT
#include "kestr/kestr_main.h"
#include "platform/console.h"

// Runs kestr_main on the command line and ends the process through exit_process with its result.
int main(int argc, char** argv) { corvale::platform::exit_process(corvale::kestr_main(argc, argv)); }
