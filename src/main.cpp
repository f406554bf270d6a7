/*
 * Program entry point: passes the command-line arguments to runPagora and returns its exit code.
 */
#include "gui/shell/startup.h"

int main(int argc, char *argv[]) {
    return runPagora(argc, argv);
}
