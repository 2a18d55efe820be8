// Capture of the emulated screen: AVI video, PNG and BMP screenshots and the
// clipboard. The commands are wired; the writers are not built yet, so they
// do nothing and recording never starts.
#pragma once

class EmuApp;

namespace capture {

void SaveScreenshot(EmuApp& app);
void CopyScreenToClipboard(EmuApp& app);
// Asks for a file and starts recording (sets app.Recording).
void StartAviDialog(EmuApp& app);
// Ends a recording (clears app.Recording).
void StopAvi(EmuApp& app);
// Appends the current picture to the recording; after every presented frame.
int WriteAviFrame(EmuApp& app);

}  // namespace capture

// The file association command ("File associations").
void AskFileAssociations();

// The About box (its menu item is never enabled).
void ShowAboutBox();
