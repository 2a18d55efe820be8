// TavikPack: copies the base cartridge image beside the program to the output
// file and writes a flat file system into the copy at byte offset 0x70000 --
// first the ".shell" folder beside the program, then the source folder.
//
// Each folder and each non-empty file is one 272-byte record: the name
// relative to its tree's root with backslashes (260 bytes, NUL-padded), then
// u32 IsDir, u32 Size and u32 OddPad (Size & 1). A file's record is followed
// by its data and, after an odd size, one pad byte 0x21, so that every record
// starts on an even offset. 272 zero bytes end the list. HTML is stored as
// text, pictures as TransPicture (see bmp_reader.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

enum FileKind { FK_NONE = 0, FK_TEXT = 1, FK_PICTURE = 2, FK_BMP = 3, FK_HTML = 4 };

constexpr long kFileSystemOffset = 0x70000;
constexpr size_t kRecordSize = 272;
constexpr size_t kNameField = 260;
constexpr unsigned char kPadByte = 0x21;
// The largest cartridge image Mirelo loads; a file or folder whose record
// would pass it is left out as an error.
constexpr unsigned long long kMaxImageSize = 32ull << 20;

extern int ErrorCount;
extern int WarningCount;
extern int TotalDir;
extern int totalFile;
extern std::string FSDir;          // full path of the source folder, ending with '/'
extern std::string ProgramFolder;  // the program's folder, ending with '/'
extern std::string ShellFolder;    // ProgramFolder + ".shell"

// The whole program; returns the exit code.
int PackMain(int argc, char** argv);

// Writes both trees and the end record into the image being made, a copy of
// the base image open in out. 0 done, 1 the image could not be written
// (ImageWriteError() says why), 2 the source folder could not be read
// (LastFileProblem says why).
int LinkFSFile(FILE* out);

// Walks one tree root (ShellFolder or FSDir). 0 walked, 1 the root cannot be
// read: a ".shell" folder that is there is then an error of the listing (a
// missing one a warning: the reader then lacks its font and its help), the
// source folder's reason is in LastFileProblem. A folder below the root that
// cannot be read is an error of the listing, and the walk goes on. A record
// of the source tree whose name the ".shell" tree stored is a warning.
int AddFSDir(const std::string& folder, FILE* out);

// Stores one file, or one folder's record. folder ends with '/', recordFolder
// is the record name of that folder followed by a backslash. 0 stored or left
// out as empty, non-zero failed (the reason is in LastFileProblem).
int AddFSFile(FILE* out, const std::string& folder, const std::string& recordFolder, const std::string& name,
              int isDir);
extern std::string LastFileProblem;

FileKind GetFileKind(const char* name);

// 1 when a sorts before b or equals it: unsigned bytes, a prefix first.
int IsNameNotAfter(const char* a, const char* b);

// Runs a program from ProgramFolder (else from PATH) with stdin on /dev/null
// in workingFolder and waits for it. 0 it ran and exited with 0, 1 it cannot
// be started, 2 it failed. With why, its standard output and error are
// taken instead of shown, and after a failure *why says what went wrong:
// the system's reason it could not start, else what the program wrote (its
// lines joined by "; ") or, when it wrote nothing, how it ended.
int RunAndWait(const std::string& workingFolder, const std::vector<std::string>& args, std::string* why = nullptr);

// The file's size in KB (rounded down); 0 when it cannot be read.
int GetRomFileSizeKB(const char* path);

// The base image beside a program: a trailing "exe" becomes "rom", otherwise
// ".rom" is appended.
std::string BaseImagePath(const std::string& programPath);
