/*
 * Passes the command line to RunMain and returns its exit code.
 */
#include "app/cli.h"

int main(int argc, char** argv) { return slabfall::RunMain(argc, argv); }
