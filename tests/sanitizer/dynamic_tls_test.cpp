// A program that loads a library with thread-local data at run time (as the
// picture libraries load their format modules) ends with its leak check
// passing, wherever the C library places that data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

using testing_support::RunProgram;
using testing_support::TempDir;

TEST(DynamicTls, AProgramThatLoadsThreadLocalDataEndsCleanly) {
    // Each copy is a library of its own (the loader tells libraries apart by
    // file), so each gets its own thread-local block in the main thread: 256
    // small blocks from malloc land at many different places in their pages.
    TempDir tmp;
    std::vector<std::string> argv{LOAD_TLS_MODULE_BIN};
    for (int i = 0; i < 256; ++i) {
        std::string copy = tmp.Path("tls_block_" + std::to_string(i) + ".so");
        std::filesystem::copy_file(TLS_BLOCK_MODULE, copy);
        argv.push_back(copy);
    }
    testing_support::RunResult run = RunProgram(argv, {}, /*mergeErrIntoOut=*/true);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "loaded\n");
}

}  // namespace
