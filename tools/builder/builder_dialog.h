// TavikBuilder's window: the source folder and output image boxes, the
// folder tree and file list of the source folder, the output pane, Build
// and Stop, and a menu with the same commands plus running Mirelo on the
// image. Build runs head.sh and then TavikPack, one after the other,
// showing their output as it comes.
#pragma once

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

#include "tools/builder/file_list.h"
#include "tools/builder/folder_tree.h"
#include "tools/builder/path_box.h"
#include "tools/builder/pipe_runner.h"

inline constexpr const char* kBuilderCaption = "Tavik ROM - Builder V1.0";
inline constexpr const char* kBuilderFilter = "GBA Fils|*.gba|AllFiles(*.*)|*.*";

class BuilderDialog : public wxFrame {
public:
    // programFolder: where head.sh, TavikBuilder.ini and res/ lie, with a
    // trailing "/".
    explicit BuilderDialog(const std::string& programFolder);
    ~BuilderDialog() override;

    PathBox* SourceBox() const { return sourceBox_; }
    PathBox* OutputBox() const { return outputBox_; }
    FolderTree* Tree() const { return tree_; }
    FileList* List() const { return list_; }
    wxTextCtrl* OutputPane() const { return pane_; }
    bool Building() const { return activeRunner_ != nullptr; }

    // Whether Build empties the output pane first.
    static constexpr bool kClearOutputOnBuild = true;

private:
    enum class Step { kHead, kTavikPack };

    void CreateControls();
    void CreateMenu();
    void LoadPaths();

    void OnBuild();
    void StartStep(Step step);
    void OnStepFinished();
    void OnStopBuild();
    void OnRunEmulator();
    void OnChooseSrcFolder();
    void OnChooseDestRom();
    void OnAbout();
    void OnExit();
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnClose(wxCloseEvent& event);
    // Closes the window when a close was asked for and no build runs;
    // clears the request either way. true when it closed.
    bool OnCancel();
    void UpdateBuildState();

    const std::string exeFolder_;
    const std::string iniPath_;
    PathBox* sourceBox_ = nullptr;
    PathBox* outputBox_ = nullptr;
    FolderTree* tree_ = nullptr;
    FileList* list_ = nullptr;
    wxTextCtrl* pane_ = nullptr;
    wxTextCtrl* pathEdit_ = nullptr;
    wxButton* build_ = nullptr;
    wxButton* stop_ = nullptr;
    std::string selectedFolder_;
    bool closeRequested_ = false;
    // The build's paths, as Build took them.
    std::string buildSource_, buildOutput_;
    Step step_ = Step::kHead;
    std::unique_ptr<PipeRunner> activeRunner_;
};
