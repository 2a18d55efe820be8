/*
 * Passes the arguments and standard streams to HeadlessMain, whose result becomes the exit code.
 */
#include <iostream>

#include "tools/headless/run_headless.h"

int main(int argc, char** argv) { return HeadlessMain(argc, argv, std::cout, std::cerr); }
