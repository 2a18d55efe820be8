/*
 * Passes each yes-or-no answer on to the file association code, naming the running executable as
 * the program. A change that fails is logged with its reason, and the loop goes on to the next
 * extension.
 */
#include "frontend/app/association.h"

#include <filesystem>

#include "frontend/app/app.h"
#include "platform/association/file_association.h"

void AskFileAssociations(EmuApp& app) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const file_association::Program program{"mirelo", "Mirelo", exe.string()};
    const auto folders = file_association::Folders::FromEnvironment();
    for (const char* extension : {"gba", "agb", "bin"}) {
        const bool yes = app.ConfirmBox(std::string("Would you like to associate .") + extension +
                                        " files to mirelo ?\npress yes to set the association, No to clear it");
        std::string why;
        // The flag asks for clearing, hence the inverted answer: No passes true.
        if (!file_association::SetFileAssociation(folders, program, extension, "gba rom files", !yes, &why))
            app.LogFrontEnd(std::string("the association of .") + extension + " files could not be changed: " + why);
    }
}
