// What TavikPack's pieces share between themselves: the walk's state, the
// listing and problem lines, and the steps of storing one file.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/types.h"
#include "tools/pack/pack.h"

// 1 while the ".shell" tree is walked, 0 for the source tree.
extern int ShellFlag;

// The record names the ".shell" tree stored. The reader lists a name that
// both trees store twice and, where it looks a name up (its font, its
// help), finds the ".shell" tree's, so the source tree's is a warning.
void ForgetShellRecords();
void NoteShellRecord(const std::string& recordName);
bool IsShellRecord(const std::string& recordName);

// The output file, so that a walk over a tree that holds it leaves it out.
void RememberOutputFile(const struct stat& st);
bool IsOutputFile(const struct stat& st);

std::string Errno(int error);

// A write to the image failed: the image cannot be made, and the walk stops.
// Keeps the first failure's errno.
void NoteImageWriteFailure();
bool ImageWriteFailed();
int ImageWriteError();

// The run's own temporary files (temporary_files.cpp). On SIGHUP, SIGINT,
// SIGQUIT, SIGTERM and SIGPIPE the converter that runs is stopped and the
// image being made and the private folder are removed before the signal
// ends the program; SIGXFSZ is ignored, so that a file size limit is a
// write error.
void RemoveTemporariesOnSignals();
// The image being made ("" when none), removed should a signal end the run.
void SetImageTemporary(const std::string& path);
// The converter that runs now (0 when none), stopped should a signal end
// the run. Set and cleared while the ending signals are blocked.
void SetRunningConverter(pid_t pid);
// The path of name ("tmp.bmp", "transFile.jpg" or "tmp.htm") in the run's
// private folder for converted files, which is made in ProgramFolder (a
// fresh name, mode 0700) on first use, so that runs at the same time never
// share one. "" with LastFileProblem set when it cannot be made.
std::string WorkFile(const char* name);
// True for the private folder, so that a walk over the program folder
// leaves it out.
bool IsWorkFolder(const struct stat& st);
// Removes the private folder and what it holds.
void RemoveWorkFolder();

// Blocks the signals that end a run while it lives.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked();
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// The listing's name column: names narrower than 51 columns (as a terminal
// shows them) are padded to 52.
void PrintPadded(const char* prefix, const std::string& name);

// A name as the listing shows it: control characters in caret notation
// (a line feed as ^J), so that a name cannot break or forge listing lines.
std::string Shown(const std::string& name);

// One reason line on stderr, after the listing written so far: "what: "
// (when given) and the problem, both shown as names are.
void ReportProblem(const std::string& what, const std::string& problem);
// A folder listed with the warning mark, counted, its reason on stderr.
void FolderWarning(const std::string& shownName, const std::string& problem);

// Why the source folder FSDir cannot be walked (it is missing, not a
// folder, or may not be read or searched), or "".
std::string SourceFolderProblem();

// The path of a regular file below root, reached as the walk reaches files
// (links followed), that is the file st describes; "" when there is none.
std::string FindInputFile(const std::string& root, const struct stat& st);

// Why a name cannot be stored in the image, or "".
std::string NameProblem(const std::string& name, const std::string& recordName);

// Writes one 272-byte record.
bool WriteRecord(FILE* out, const std::string& recordName, u32 isDir, u32 size);

// Converts a picture to TransPicture in the private folder's transFile.jpg
// and names that file in *stored. False with LastFileProblem set when it cannot.
bool ConvertPicture(const std::string& full, FileKind kind, std::string* stored);

// Converts an HTML page to text in the private folder's tmp.htm and names
// that file in *stored. False with LastFileProblem set when it cannot.
bool ConvertHtml(const std::string& full, std::string* stored);
