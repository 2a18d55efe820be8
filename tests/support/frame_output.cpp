/*
 * Compares frames pixel by pixel and saves them as pictures when they differ. SameFrame stops at
 * the first difference and turns its index into x and y, so index 250 is pixel 10,1. It then saves
 * both frames through SaveFrameForInspection, whose result lines become part of the failure
 * message.
 */
#include "tests/support/frame_output.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "tools/headless/png_writer.h"

namespace testing_support {

namespace {
constexpr u32 kWidth = 240, kHeight = 160;

// Parameterized test names hold slashes, which would point into other folders: "A/B.c/0" becomes
// "A_B.c_0". Distinct names can therefore end up the same.
std::string FileNamePart(std::string text) {
    for (char& c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) c = '_';
    return text;
}
}  // namespace

std::string SaveFrameForInspection(const u16* frame, const std::string& label) {
    std::error_code ec;
    std::filesystem::create_directories(MIRELO_TEST_OUTPUT_DIR, ec);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test outside a running one, hence the fallback name.
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "frame";
    const std::string path = std::string(MIRELO_TEST_OUTPUT_DIR) + "/" + FileNamePart(name + "." + label) + ".png";
    std::string error;
    if (!WriteFramePng(path, frame, &error)) return "the frame could not be written: " + error;
    return "frame written to " + path;
}

::testing::AssertionResult SameFrame(const u16* actual, const u16* expected, const std::string& label) {
    for (u32 i = 0; i < kWidth * kHeight; ++i) {
        if (actual[i] == expected[i]) continue;
        return ::testing::AssertionFailure()
               << label << ": pixel " << i % kWidth << "," << i / kWidth << " is 0x" << std::hex << actual[i]
               << ", expected 0x" << expected[i] << std::dec << "\n"
               << SaveFrameForInspection(actual, label + ".actual") << "\n"
               << SaveFrameForInspection(expected, label + ".expected");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
