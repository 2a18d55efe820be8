// The run's private folder in the program folder, which holds the pictures
// and pages it converts: made on first use under a fresh name, so that runs
// at the same time never share one, and removed at the end of the run.
#include <cerrno>
#include <filesystem>

#include "tools/pack/pack_internal.h"

namespace {

std::string WorkFolder;
bool HaveWorkFolderId;
dev_t WorkFolderDev;
ino_t WorkFolderIno;

}  // namespace

std::string WorkFile(const char* name) {
    if (WorkFolder.empty()) {
        std::string folder = ProgramFolder + "TavikPack.tmp-XXXXXX";
        if (!mkdtemp(folder.data())) {
            LastFileProblem = "cannot make a folder for temporary files in " + ProgramFolder + ": " + Errno(errno);
            return "";
        }
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) {
            HaveWorkFolderId = true;
            WorkFolderDev = st.st_dev;
            WorkFolderIno = st.st_ino;
        }
        WorkFolder = folder;
    }
    return WorkFolder + "/" + name;
}

bool IsWorkFolder(const struct stat& st) {
    return HaveWorkFolderId && S_ISDIR(st.st_mode) && st.st_dev == WorkFolderDev && st.st_ino == WorkFolderIno;
}

void RemoveWorkFolder() {
    if (WorkFolder.empty()) return;
    // The folder is ours alone (mode 0700, a fresh name), so whatever a
    // converter left in it goes too; links in it are removed, not followed.
    std::error_code ec;
    std::filesystem::remove_all(WorkFolder, ec);
    WorkFolder.clear();
    HaveWorkFolderId = false;
}
