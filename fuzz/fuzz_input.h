// The readers under test take file names. Each input is handed to them as a
// file of a chosen name whose bytes live in memory: a link in a private
// temporary folder to a memory file, rewritten for every input, so that
// fuzzing touches no disk and the name's extension can choose the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInputFile {
public:
    // name: the file name readers see, e.g. "input.zip".
    explicit FuzzInputFile(const char* name);
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's bytes; returns its path.
    const std::string& Write(const uint8_t* data, size_t size);
    const std::string& Path() const { return path_; }
    // The bytes a reader wrote to the file.
    std::string Read() const;

private:
    int fd_ = -1;
    std::string dir_;
    std::string path_;
};
