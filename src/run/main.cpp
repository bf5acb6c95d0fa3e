#include "platform/console.h"
#include "run/posting_run.h"

int main(int argc, char** argv) {
    corvale::platform::exit_process(corvale::run_posting(argc, argv));
}
