// "File associations" with the user's XDG folders of the test: the three
// questions, the handlers xdg-mime then reports, and another program's
// default that a No leaves alone.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "platform/association/file_association.h"
#include "tests/app_io/app_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

// Runs a shell command and gives its standard output without trailing newlines and spaces, so that
// it compares directly with a type or an entry name. A command that cannot be started gives an
// empty string, as does one that prints nothing.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class AssociationTest : public AppIoTest {
protected:
    void SetUp() override {
        AppIoTest::SetUp();
        data_ = Temp().Dir() / "data";
        config_ = Temp().Dir() / "config";
        // Set before Start and inherited by the processes that Output runs, so the program and
        // xdg-mime work on the same folders instead of the user's own.
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // Another program already handles the shared Game Boy Advance type.
        WriteText(data_ / "applications" / "fake-player.desktop",
                  "[Desktop Entry]\nType=Application\nName=Fake\nExec=true %f\nMimeType=application/x-gba-rom;\n");
        WriteText(config_ / "mimeapps.list", "[Default Applications]\napplication/x-gba-rom=fake-player.desktop\n");
        // TypeOf needs files that exist. Their one byte says nothing of a cartridge, so the
        // extension has to decide the type.
        for (const char* e : {"gba", "agb", "bin"}) WriteText(Temp().Dir() / (std::string("game.") + e), "x");
        Start();
    }
    std::string TypeOf(const std::string& extension) const {
        // GIO, as desktops do, weighs the globs of the MIME database.
        return Output("XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype '" + (Temp().Dir() / ("game." + extension)).string() + "'");
    }
    // Goes from file to type to handler: game.agb is application/x-gba-rom, and that type's
    // default is fake-player.desktop.
    std::string HandlerOf(const std::string& extension) const {
        return Output("xdg-mime query default " + TypeOf(extension));
    }
    // Runs the command, answering the three questions in turn.
    std::vector<wxString> Ask(std::vector<int> answers) {
        // The answers are a copy that the callback uses up from the front, so there must be one
        // for each dialog that opens.
        std::vector<wxString> asked;
        gui_test::ModalAnswerer answer([&](wxDialog* d) {
            asked.push_back(d->GetTitle() + ": " + static_cast<wxMessageDialogBase*>(d)->GetMessage());
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        EXPECT_TRUE(app_->MainWnd->RunCommand(cmd::kFileAssociations));
        return asked;
    }
    std::filesystem::path data_, config_;
};

TEST_F(AssociationTest, YesNoYesMakesMireloTheHandlerOfGbaAndBinOnly) {
    const std::vector<wxString> asked = Ask({wxID_YES, wxID_NO, wxID_YES});
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0],
              "Confirmation: Would you like to associate .gba files to mirelo ?\npress yes to set the association, No "
              "to clear it");
    EXPECT_NE(asked[1].Find(".agb files"), wxNOT_FOUND);
    EXPECT_NE(asked[2].Find(".bin files"), wxNOT_FOUND);

    // A Yes gives the extension a type of Mirelo's own and leaves the shared type alone. That is
    // how .gba can open in Mirelo while .agb, still of the shared type, stays with the other
    // player.
    EXPECT_EQ(TypeOf("gba"), "application/x-mirelo-gba");
    EXPECT_EQ(HandlerOf("gba"), "mirelo.desktop");
    EXPECT_EQ(TypeOf("bin"), "application/x-mirelo-bin");
    EXPECT_EQ(HandlerOf("bin"), "mirelo.desktop");
    EXPECT_EQ(TypeOf("agb"), "application/x-gba-rom");
    EXPECT_EQ(HandlerOf("agb"), "fake-player.desktop");

    // The entry starts this program with the file as one argument.
    std::ifstream desktop(data_ / "applications" / "mirelo.desktop");
    std::string line, exec;
    while (std::getline(desktop, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    // The program runs inside the test process, so its executable is the test binary that
    // /proc/self/exe points to.
    EXPECT_EQ(exec, file_association::DesktopExec(std::filesystem::read_symlink("/proc/self/exe").string()));

    // No to everything: only Mirelo's own entries go.
    Ask({wxID_NO, wxID_NO, wxID_NO});
    EXPECT_EQ(TypeOf("gba"), "application/x-gba-rom");
    EXPECT_EQ(HandlerOf("gba"), "fake-player.desktop");
    // What .bin is without Mirelo depends on the system's MIME database, so the test says just
    // what it must not be.
    EXPECT_NE(TypeOf("bin"), "application/x-mirelo-bin");
    EXPECT_FALSE(std::filesystem::exists(data_ / "applications" / "mirelo.desktop"));
    EXPECT_FALSE(std::filesystem::exists(data_ / "mime" / "packages" / "mirelo.xml"));
    // The other program's default has survived both rounds. Output has trimmed the newline at the
    // end.
    EXPECT_EQ(Output("cat '" + (config_ / "mimeapps.list").string() + "'"),
              "[Default Applications]\napplication/x-gba-rom=fake-player.desktop\n\n[Added Associations]");
    Close();
}

TEST(DesktopExec, QuotesThePathAsOneArgument) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two escapings add up. Inside the quotes a quote, dollar or backtick gets a backslash, and
    // the desktop file's own string rule then doubles that backslash; a backslash in the path
    // therefore ends up as four. A percent sign is doubled because a single one starts a field
    // code such as %f. A path with a line break has no valid form and gives an empty string.
    const Case cases[] = {
        {"/usr/bin/Mirelo", "\"/usr/bin/Mirelo\" %f"},
        {"/opt/My Emu/Mirelo", "\"/opt/My Emu/Mirelo\" %f"},
        {"/a\"b/$c`d", "\"/a\\\\\"b/\\\\$c\\\\`d\" %f"},
        {"/back\\slash", "\"/back\\\\\\\\slash\" %f"},
        {"/100%/x", "\"/100%%/x\" %f"},
        {"/two\nlines", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(file_association::DesktopExec(c.path), c.exec) << c.path;
}

}  // namespace
