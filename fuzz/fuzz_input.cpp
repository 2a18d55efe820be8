/*
 * Backs a path with an anonymous memory file: the constructor links the name to the descriptor's
 * /proc/self/fd entry, so the path leads to these bytes only while fd_ stays open.
 */
#include "fuzz/fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

FuzzInputFile::FuzzInputFile(const char* name) {
    fd_ = ::memfd_create(name, MFD_CLOEXEC);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirelo-fuzz-XXXXXX";
    if (fd_ < 0 || !::mkdtemp(pattern.data())) throw std::runtime_error("cannot make the fuzz input file");
    dir_ = pattern;
    path_ = dir_ + "/" + name;
    if (::symlink(("/proc/self/fd/" + std::to_string(fd_)).c_str(), path_.c_str()) != 0)
        throw std::runtime_error("cannot make the fuzz input file");
}

FuzzInputFile::~FuzzInputFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
    ::close(fd_);
}

const std::string& FuzzInputFile::Write(const uint8_t* data, size_t size) {
    // Emptying first keeps a shorter input from ending in the tail of a longer one before it.
    if (::ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked, so the loop goes on from done.
        const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    return path_;
}

std::string FuzzInputFile::Read() const {
    std::string bytes;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        at += n;
    }
    return bytes;
}
