/*
 * Gives tests temporary folders and whole-file access, and lets them meet failures a privileged
 * process or a roomy disk would hide. WithoutPermissionOverride and FileSizeLimit work by scope:
 * the constructor saves the current capabilities or limit and narrows them, and the destructor
 * puts the saved values back. ReadBytes and ListFolder turn a failed open into an empty result,
 * while WriteBytes throws.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mirelo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The top folder comes first, since the iterator could not open it without permissions. Errors
    // go to ec because a destructor must not throw.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder gets its permissions back before the iterator goes into it;
    // links are left alone so that nothing outside the folder changes.
    for (auto it = fs::recursive_directory_iterator(dir_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
}

std::vector<std::string> TempDir::List() const { return ListFolder(dir_.string()); }

struct WithoutPermissionOverride::Saved {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
};

WithoutPermissionOverride::WithoutPermissionOverride() {
    auto saved = std::make_unique<Saved>();
    if (::syscall(SYS_capget, &saved->header, saved->data) != 0) return;
    __user_cap_data_struct reduced[2] = {saved->data[0], saved->data[1]};
    // Both capability numbers are below 32, so their bits lie in the first element. Only the
    // effective set shrinks; the permitted set keeps them, which lets the destructor raise them
    // again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &saved->header, reduced) == 0) saved_ = saved.release();
}

// Capabilities belong to a thread, so the object must end on the thread that made it.
WithoutPermissionOverride::~WithoutPermissionOverride() {
    if (saved_ == nullptr) return;
    ::syscall(SYS_capset, &saved_->header, saved_->data);
    delete saved_;
}

bool CanCreateIn(const std::string& folder) {
    const std::string probe = folder + "/probe";
    // With O_EXCL an existing probe file counts as a failure, so the unlink below removes only a
    // file made here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::vector<std::string> ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows only then still reaches the check
    // below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<u8> Pattern(size_t n, u8 seed) {
    std::vector<u8> bytes(n);
    // The cast wraps modulo 256: seed 250 gives 250, 1, 8.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i * 7 + seed);
    return bytes;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    oldCurrent_ = limit.rlim_cur;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
    // privileges. A value above the hard limit makes setrlimit fail and Ok() false.
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = oldCurrent_;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (oldHandler_ != nullptr) std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace testing_support
