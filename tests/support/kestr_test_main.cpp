// SPDX-License-Identifier: MIT
// kestr-test: kestr with the test seams of support/kestr_seams.h installed
// from its environment before the run. Built with the tests only and never
// installed; the shipped kestr is src/kestr/main.cpp.
#include "kestr/kestr_main.h"
#include "platform/console.h"
#include "support/kestr_seams.h"

int main(int argc, char** argv) {
    corvale::testing::install_kestr_test_seams();
    corvale::platform::exit_process(corvale::kestr_main(argc, argv));
}
