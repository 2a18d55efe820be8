/*
 * Opens a path without waiting, judges the opened descriptor, and hands over a blocking descriptor
 * that the caller owns and ReadAll can read from.
 */
#include "core/machine/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool OpenRegularFile(const std::string& path, int* fdOut, u64* sizeOut, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::string("cannot open the file (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = std::string("cannot examine the file (") + std::strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    // Testing the descriptor instead of the path means the file checked here is the one read
    // later.
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? "the path is a folder, not a file" : "not a regular file";
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *fdOut = fd;
    *sizeOut = st.st_size < 0 ? 0 : static_cast<u64>(st.st_size);
    return true;
}

bool ReadAll(int fd, u8* dest, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, dest + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes, which fails like an error; dest then keeps
        // whatever arrived. With n 0 the loop never runs and the call succeeds.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}
