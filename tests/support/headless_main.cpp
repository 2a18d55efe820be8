/*
 * Passes the command line and standard streams to HeadlessMain, returning its result.
 */
#include <iostream>

#include "tests/support/run_headless.h"

int main(int argc, char** argv) { return HeadlessMain(argc, argv, std::cout, std::cerr); }
