#include "tests/loaders/loader_test_util.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/machine/callbacks.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "tests/support/machine_fixture.h"

namespace loader_test {

namespace {
int ClearCalls;
void CountClear() {
    ++ClearCalls;
    testing_support::RecordedLog().clear();
}
}  // namespace

std::string FixturePath(const std::string& name) { return std::string(MIRELO_LOADER_FIXTURES) + "/" + name; }

std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirelo-loaders-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

int ClearLogCalls() { return ClearCalls; }

}  // namespace loader_test

void LoaderTest::SetUp() {
    CoreInit();
    testing_support::RecordedLog().clear();
    testing_support::InstallRecordingCallbacks();
    EmuCallbacks.ClearLog = loader_test::CountClear;
    loader_test::ClearCalls = 0;
    SetLogFlags(1, 0, 0, 0, 0, 0, 0);
    SelectFastMode();
    SetClearLogOnLoad(0);
}

void LoaderTest::TearDown() {
    CoreShutdown();
    SetLogFlags(0, 0, 0, 0, 0, 0, 0);
    SetClearLogOnLoad(0);
    EmuCallbacks = {};
}
