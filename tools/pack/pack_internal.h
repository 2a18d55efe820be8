// What TavikPack's pieces share between themselves: the walk's state, the
// listing and problem lines, and the steps of storing one file.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/types.h"
#include "tools/pack/pack.h"

// 1 while the ".shell" tree is walked, 0 for the source tree.
extern int ShellFlag;

// The output file, so that a walk over a tree that holds it leaves it out.
void RememberOutputFile(const struct stat& st);
bool IsOutputFile(const struct stat& st);

std::string Errno(int error);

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

// The listing's name column: names under 51 characters are padded to 52.
void PrintPadded(const char* prefix, const std::string& name);

// A name as the listing shows it: control characters in caret notation
// (a line feed as ^J), so that a name cannot break or forge listing lines.
std::string Shown(const std::string& name);

// One reason line on stderr, after the listing written so far: "what: "
// (when given) and the problem, both shown as names are.
void ReportProblem(const std::string& what, const std::string& problem);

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
