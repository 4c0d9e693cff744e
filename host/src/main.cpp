/*
 * Hands the command line to orvel::run and returns its exit code.
 */
#include "lib/run.h"

int main(int argc, char** argv) { return orvel::run(argc, argv); }
