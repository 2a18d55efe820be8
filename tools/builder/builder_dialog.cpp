/*
 * Runs the builder's main window, where a source folder and an output ROM are chosen, remembered
 * in the ini file and handed to a build of two child processes. Menu items and buttons lead to the
 * same handlers. A build goes from OnBuild through StartStep to OnStepFinished, which either
 * starts the second step or ends the build. activeRunner_ is set for as long as a build runs, and
 * it decides whether a new one may start, whether Stop works and whether the window may close.
 */
#include "tools/builder/builder_dialog.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <filesystem>

#include "platform/process/process.h"
#include "platform/scroll_bars/scroll_bars.h"
#include "tools/builder/art.h"
#include "tools/builder/builder_ids.h"
#include "tools/builder/output_pane.h"
#include "tools/builder/paths.h"
#include "tools/builder/settings.h"
#include "tools/builder/text.h"

namespace {

class AboutBox : public wxDialog {
public:
    explicit AboutBox(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Quillet") {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(this, wxID_ANY, BuilderIcons().GetIcon(32)), 0, wxALL, FromDIP(10));
        row->Add(new wxStaticText(this, wxID_ANY, "Quillet Version 1.0"), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                 FromDIP(10));
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(row, 0, wxLEFT | wxRIGHT, FromDIP(10));
        top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, FromDIP(10));
        // Fits the box to its contents, so both rows have to be in the sizer by now; centring then
        // works with the final size.
        SetSizerAndFit(top);
        CentreOnParent();
    }
};

}  // namespace

// File names are appended to exeFolder_ directly, as in exeFolder_ + "head.sh", so it has to end
// in a separator; hence the join with an empty name. iniPath_ is built from exeFolder_, which
// therefore must be declared before it in the class.
BuilderDialog::BuilderDialog(const std::string& programFolder)
    : wxFrame(nullptr, wxID_ANY, kBuilderCaption, wxDefaultPosition, wxDefaultSize,
              wxSYSTEM_MENU | wxCAPTION | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN),
      exeFolder_(JoinPath(programFolder, "")),
      iniPath_(exeFolder_ + kSettingsFileName) {
    // The window is the whole program: its tree, list and output pane page
    // on a click beside a scroll bar's thumb.
    UsePagingTroughClicks();
    SetIcons(BuilderIcons());
    CreateMenu();
    CreateControls();
    // Fills the path boxes, the list and the tree, so it can only follow CreateControls.
    LoadPaths();
    Bind(wxEVT_CLOSE_WINDOW, &BuilderDialog::OnClose, this);
    Centre();
}

// The runner was given pane_ and a callback into this object, so it is dropped here, while both
// still exist.
BuilderDialog::~BuilderDialog() {
    // A build still running (the window closed by force) ends with it.
    activeRunner_.reset();
}

void BuilderDialog::CreateMenu() {
    auto* file = new wxMenu;
    file->AppendSeparator();
    file->Append(MenuId(kCmdExit), L"退出(&X)");
    auto* project = new wxMenu;
    project->Append(MenuId(kCmdChooseSrcFolder), L"选择源文件夹(&F)...");
    project->Append(MenuId(kCmdChooseDestRom), L"选择目的GBA &ROM");
    auto* build = new wxMenu;
    build->Append(MenuId(kCmdBuild), L"编译(&B)");
    build->Append(MenuId(kCmdStopBuild), L"停止编译(&S)");
    auto* tools = new wxMenu;
    tools->Append(MenuId(kCmdRunMirelo), L"运行&Mirelo...");
    auto* help = new wxMenu;
    help->Append(MenuId(kCmdAbout), L"关于(&A)...");
    auto* bar = new wxMenuBar;
    bar->Append(file, L"文件(&F)");
    bar->Append(project, L"工程(&P)");
    bar->Append(build, L"编译(&C)");
    bar->Append(tools, L"工具(&T)");
    bar->Append(help, L"帮助(&H)");
    SetMenuBar(bar);

    // Ties each menu command to its handler. A new menu item needs a row here as well as its
    // Append above, or choosing it does nothing.
    const struct {
        int command;
        void (BuilderDialog::*handler)();
    } commands[] = {
        {kCmdExit, &BuilderDialog::OnExit},           {kCmdChooseSrcFolder, &BuilderDialog::OnChooseSrcFolder},
        {kCmdChooseDestRom, &BuilderDialog::OnChooseDestRom}, {kCmdBuild, &BuilderDialog::OnBuild},
        {kCmdStopBuild, &BuilderDialog::OnStopBuild}, {kCmdRunMirelo, &BuilderDialog::OnRunEmulator},
        {kCmdAbout, &BuilderDialog::OnAbout},
    };
    // The handler is copied into the lambda because the table is local and gone once this method
    // returns.
    for (const auto& c : commands)
        Bind(wxEVT_MENU, [this, handler = c.handler](wxCommandEvent&) { (this->*handler)(); }, MenuId(c.command));
}

void BuilderDialog::CreateControls() {
    auto* panel = new wxPanel(this);
    // Sizes below are in dialog units, converted with the panel's font, so the layout grows with
    // the font.
    const auto dlu = [panel](int x, int y) { return panel->ConvertDialogToPixels(wxSize(x, y)); };

    auto* banner = new wxStaticBitmap(panel, wxID_ANY, BuilderBanner(dlu(366, 32)), wxDefaultPosition,
                                      wxDefaultSize, wxBORDER_SUNKEN);

    sourceBox_ = new PathBox(panel, kIdPathBox);
    sourceBox_->SetBrowseTitle(L"请选择您想要编译的文件夹: ");
    auto* chooseSrc = new wxButton(panel, kIdChooseSrcFolder, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    build_ = new wxButton(panel, kIdBuild, L"编译(&B)");
    outputBox_ = new PathBox(panel, kIdPathBox);
    auto* chooseDest = new wxButton(panel, kIdChooseDestRom, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    stop_ = new wxButton(panel, kIdStop, L"停止(&S)");
    build_->SetDefault();
    stop_->Disable();

    tree_ = new FolderTree(panel, kIdFolderTree, wxDefaultPosition, dlu(137, 140));
    list_ = new FileList(panel, kIdFileList, wxDefaultPosition, dlu(225, 140));
    pane_ = CreateOutputPane(panel, kIdOutputPane, dlu(363, 79), dlu(3, 3).x);
    // Follows the list's folder; never shown.
    pathEdit_ = new wxTextCtrl(panel, kIdPathEdit, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    pathEdit_->Hide();

    const int gap = dlu(2, 2).x;
    auto* paths = new wxFlexGridSizer(2, 4, gap, gap);
    paths->AddGrowableCol(1);
    // The height is the larger of 13 units and what the button itself asks for, so a tall font is
    // not cut off. The "..." buttons take the same height to keep the rows even.
    const wxSize button(dlu(50, 13).x, std::max(dlu(50, 13).y, build_->GetBestSize().y));
    const wxSize ellipsis(dlu(16, 13).x, button.y);
    for (wxButton* b : {build_, stop_}) b->SetMinSize(button);
    for (wxButton* b : {chooseSrc, chooseDest}) b->SetMinSize(ellipsis);
    paths->Add(new wxStaticText(panel, wxID_ANY, L"源文件夹:"), 0, wxALIGN_CENTER_VERTICAL);
    paths->Add(sourceBox_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    paths->Add(chooseSrc, 0, wxALIGN_CENTER_VERTICAL);
    paths->Add(build_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3 * gap);
    paths->Add(new wxStaticText(panel, wxID_ANY, L"目的ROM文件:"), 0, wxALIGN_CENTER_VERTICAL);
    paths->Add(outputBox_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    paths->Add(chooseDest, 0, wxALIGN_CENTER_VERTICAL);
    paths->Add(stop_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3 * gap);

    auto* views = new wxBoxSizer(wxHORIZONTAL);
    // The proportions repeat the designed widths, 137 and 225 units, so the tree and the list
    // share the row in that ratio.
    views->Add(tree_, 137, wxEXPAND);
    views->Add(list_, 225, wxEXPAND | wxLEFT, gap / 2);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(banner, 0, wxEXPAND | wxALL, gap / 2);
    top->Add(paths, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 3 * gap);
    top->Add(views, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(pane_, 0, wxEXPAND | wxALL, gap);
    panel->SetSizer(top);

    // The frame has no resize border, so its size is settled here: in each direction the larger of
    // what the sizers need and the designed 370 by 290 units.
    const wxSize minimum = top->GetMinSize();
    const wxSize designed = dlu(370, 290);
    SetClientSize(wxSize(std::max(minimum.x, designed.x), std::max(minimum.y, designed.y)));
    panel->Layout();
    list_->FitColumns();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseSrcFolder(); }, kIdChooseSrcFolder);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseDestRom(); }, kIdChooseDestRom);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBuild(); }, kIdBuild);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStopBuild(); }, kIdStop);
    Bind(wxEVT_TREE_SEL_CHANGED, &BuilderDialog::OnTreeSelChanged, this, kIdFolderTree);
    // Whether Build is enabled depends partly on the pane having text, so each change of its text
    // checks the buttons again.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateBuildState(); }, kIdOutputPane);
}

void BuilderDialog::LoadPaths() {
    // A key without a value shows its default, which is saved where the
    // file has a line for it.
    const auto load = [this](const char* key, const std::string& fallback) {
        std::string value;
        // A failed read and an empty value are treated alike: both give the default.
        if (ReadIniKey(iniPath_, key, value) != 0 || value.empty()) {
            value = fallback;
            WriteIniKey(iniPath_, key, value);
        }
        return value;
    };
    const std::string source = load(kSrcFolderKey, exeFolder_ + "FileSystem");
    sourceBox_->SetPath(source);
    outputBox_->SetPath(load(kDestRomKey, exeFolder_ + "Tavik.gba"));

    // Set before the first ShowFolder, so that the hidden edit can follow from the first folder
    // on.
    list_->SetPathWindow(pathEdit_);
    list_->ShowFolder(source);
    tree_->SetRoot(source, false);
    // The root has to be in place before a path in the tree can be selected.
    tree_->SelectPath(source);
}

// Copies both paths into members, because the second step starts later and must work on the same
// folder and ROM even if the boxes change in between.
void BuilderDialog::OnBuild() {
    // Disabling the button is not enough: the menu item stays enabled during a build and also
    // leads here.
    if (activeRunner_) return;
    buildOutput_ = outputBox_->Path();
    buildSource_ = sourceBox_->Path();
    // A folder given as /data/fs/ becomes /data/fs in the box, in the ini file and in the
    // arguments of both steps.
    if (!buildSource_.empty() && buildSource_.back() == '/') {
        buildSource_ = RemoveTrailingSeparator(buildSource_);
        sourceBox_->SetPath(buildSource_);
    }
    WriteIniKey(iniPath_, kSrcFolderKey, buildSource_);
    WriteIniKey(iniPath_, kDestRomKey, buildOutput_);
    if (kClearOutputOnBuild) pane_->Clear();
    UpdateBuildState();
    StartStep(Step::kHead);
}

// Starts one step as a child process that reports to pane_ and calls OnStepFinished when done.
// step_ is set before Run because OnStepFinished reads it to tell which step has ended.
void BuilderDialog::StartStep(Step step) {
    step_ = step;
    std::vector<std::string> argv;
    std::string file;
    if (step == Step::kHead) {
        file = exeFolder_ + "head.sh";
        // Passing the script to /bin/sh means it needs no execute permission of its own.
        argv = {"/bin/sh", file, buildSource_, buildOutput_};
    } else {
        file = exeFolder_ + "res/TavikPack";
        argv = {file, buildSource_, buildOutput_};
    }
    // For the second step this replaces the first runner from within that runner's own callback,
    // so PipeRunner must not touch its members after making the call. The pointer is never null
    // between the steps, which keeps OnBuild and closing blocked throughout.
    activeRunner_ = std::make_unique<PipeRunner>(pane_, std::move(argv), file, [this] { OnStepFinished(); });
    activeRunner_->Run();
    UpdateBuildState();
}

void BuilderDialog::OnStepFinished() {
    // Whatever head.sh did (Stop included), TavikPack runs after it.
    if (step_ == Step::kHead) {
        StartStep(Step::kTavikPack);
        return;
    }
    // The reset comes first because UpdateBuildState reads the pointer; the other way round, Stop
    // would stay enabled after the build.
    activeRunner_.reset();
    UpdateBuildState();
}

// Cancels the current step only and leaves activeRunner_ for OnStepFinished to clear. Stopping
// head.sh still leads on to TavikPack, so ending the whole build can take a second Stop.
void BuilderDialog::OnStopBuild() {
    if (activeRunner_) activeRunner_->Cancel();
}

// Nothing signals a change of activeRunner_, so code that sets or resets it has to call this
// afterwards.
void BuilderDialog::UpdateBuildState() {
    const bool running = activeRunner_ != nullptr;
    build_->Enable(!running && !pane_->IsEmpty());
    stop_->Enable(running);
}

void BuilderDialog::OnRunEmulator() {
    const std::string program = exeFolder_ + "res/Mirelo";
    std::string image = outputBox_->Path();
    // Mirelo runs in the program's folder: a relative path is made whole
    // against ours first, so that it still names the same file.
    if (!image.empty() && image[0] != '/') {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(image, ec);
        // With /home/u as the current folder, out/a.gba becomes /home/u/out/a.gba. If the path
        // can't be resolved, it is passed on as entered.
        if (!ec) image = whole.string();
    }
    // An empty box starts Mirelo without a cartridge.
    std::vector<std::string> argv = {program};
    if (!image.empty()) argv.push_back(image);
    // The emulator is started apart from activeRunner_, so while it runs it holds up neither a
    // build nor closing the window.
    if (const int error = platform::StartDetached(argv, exeFolder_); error != 0)
        AppendToPane(pane_, ErrorReport("Error creating process", error, program));
}

void BuilderDialog::OnChooseSrcFolder() {
    sourceBox_->BrowseFolder();
    // Chosen or not, the views follow the box.
    const std::string source = sourceBox_->Path();
    tree_->SetRoot(source, false);
    list_->ShowFolder(source);
    WriteIniKey(iniPath_, kSrcFolderKey, source);
}

void BuilderDialog::OnChooseDestRom() {
    const std::filesystem::path current(outputBox_->Path());
    // The dialog starts in the box's folder only if IsFolderPath accepts it. A bare name such as
    // Tavik.gba has no parent path and leaves the start folder empty.
    const std::string folder = current.has_parent_path() && IsFolderPath(current.parent_path().string())
                                   ? current.parent_path().string()
                                   : "";
    wxFileDialog dialog(this, wxFileSelectorPromptStr, FromBytes(folder), "Tavik.gba", kBuilderFilter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = ToBytes(dialog.GetPath());
    // A name without an extension gets one: game becomes game.gba, while game.bin stays as it is.
    if (std::filesystem::path(path).extension().empty()) path += ".gba";
    outputBox_->SetPath(path);
    WriteIniKey(iniPath_, kDestRomKey, path);
}

void BuilderDialog::OnAbout() {
    AboutBox about(this);
    about.ShowModal();
}

void BuilderDialog::OnTreeSelChanged(wxTreeEvent& event) {
    // A selection change can arrive without a valid item, for instance when the selection is
    // cleared; the list then keeps its folder.
    if (!event.GetItem().IsOk()) return;
    selectedFolder_ = tree_->ItemPath(event.GetItem());
    list_->ShowFolder(selectedFolder_);
}

void BuilderDialog::OnExit() {
    closeRequested_ = true;
    OnCancel();
}

// With no build running, OnCancel closes the window. During a build the close is vetoed and the
// window stays, unless the event can't be vetoed.
void BuilderDialog::OnClose(wxCloseEvent& event) {
    closeRequested_ = true;
    if (OnCancel()) return;
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();  // the session ends: the build goes with the window
}

// Closes the window only on a request and with no build running, and returns whether it did. The
// flag is cleared on each call, so a request refused during a build is forgotten and the window
// doesn't close by itself when the build ends. Destroy defers the deletion of a frame, so the
// callers can still return through this object.
bool BuilderDialog::OnCancel() {
    const bool close = closeRequested_ && !activeRunner_;
    closeRequested_ = false;
    if (close) Destroy();
    return close;
}
