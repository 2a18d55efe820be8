#include "frontend/app/capture.h"

namespace capture {

void SaveScreenshot(EmuApp&) {}
void CopyScreenToClipboard(EmuApp&) {}
void StartAviDialog(EmuApp&) {}
void StopAvi(EmuApp&) {}
int WriteAviFrame(EmuApp&) { return 0; }

}  // namespace capture

void AskFileAssociations() {}

void ShowAboutBox() {}
