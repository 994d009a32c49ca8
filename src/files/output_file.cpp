// Output files: where the path leads, the temporary file beside it, and the
// signal guard that removes temporary files when a run is interrupted.
#include "files/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

// The kernel's file systems by their magic numbers; the web build's tools
// (run under node) have no Linux headers, and no such folders to meet.
#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#else
#define PROC_SUPER_MAGIC 0x9fa0
#define SYSFS_MAGIC 0x62656572
#endif

namespace bbsad {
namespace {

// --- The signal guard -------------------------------------------------------
// A table of temporary files to remove, filled and emptied with the guarded
// signals blocked; the handler reads it and calls only unlink and _exit.

constexpr std::array guarded_signals = {SIGINT, SIGTERM, SIGHUP};

struct PendingTemp {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
std::array<PendingTemp, 8> pending;

std::array<struct sigaction, guarded_signals.size()> previous{};
std::array<bool, guarded_signals.size()> replaced{};
int guarded_files = 0;

void on_termination(int signal_number) {
    for (PendingTemp& temp : pending) {
        if (temp.used.load()) ::unlink(temp.path);
    }
    ::_exit(128 + signal_number);
}

// Blocks the guarded signals for its lifetime.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : guarded_signals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// Called with the signals blocked.
void guard_acquire() {
    if (guarded_files++ > 0) return;
    for (size_t i = 0; i < guarded_signals.size(); ++i) {
        replaced[i] = false;
        if (::sigaction(guarded_signals[i], nullptr, &previous[i]) != 0) continue;
        if (previous[i].sa_handler == SIG_IGN) continue;  // nohup and the like
        struct sigaction action {};
        action.sa_handler = on_termination;
        sigemptyset(&action.sa_mask);
        for (int s : guarded_signals) sigaddset(&action.sa_mask, s);
        replaced[i] = ::sigaction(guarded_signals[i], &action, nullptr) == 0;
    }
}

void guard_release() {
    if (--guarded_files > 0) return;
    for (size_t i = 0; i < guarded_signals.size(); ++i) {
        if (replaced[i]) ::sigaction(guarded_signals[i], &previous[i], nullptr);
    }
}

bool register_temp(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
    for (PendingTemp& temp : pending) {
        if (temp.used.load()) continue;
        std::memcpy(temp.path, path.c_str(), path.size() + 1);
        temp.used.store(true);
        return true;
    }
    return false;
}

void unregister_temp(const std::string& path) {
    for (PendingTemp& temp : pending) {
        if (temp.used.load() && path == temp.path) temp.used.store(false);
    }
}

// --- Where a path leads -----------------------------------------------------

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symlinks at the end of `path` to the name a create through it
// would make (for a dangling link, its target). 0 or an errno.
int follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (size_t(n) >= link.size()) return ENAMETOOLONG;
        const std::string next(link.data(), size_t(n));
        target = next.starts_with('/') ? next : folder_of(target) + next;
    }
    return ELOOP;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

OutputFile::~OutputFile() {
    close_quietly();
}

void OutputFile::close_quietly() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    SignalsBlocked blocked;
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        unregister_temp(temp_path_);
        temp_path_.clear();
    }
    if (guarded_) {
        guard_release();
        guarded_ = false;
    }
}

std::string OutputFile::failure(int error_number) const {
    return failed(std::strerror(error_number)).message;
}

Status OutputFile::refuse(std::string message) {
    close_quietly();
    return Error{std::move(message)};
}

Status OutputFile::open(const std::string& path) {
    close_quietly();
    path_ = path;
    write_error_ = 0;
    {
        SignalsBlocked blocked;
        guard_acquire();
        guarded_ = true;
    }

    if (path_ == "-") {
        fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) {
            return refuse("cannot write to standard output: " + std::string(std::strerror(errno)));
        }
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return {};
    }

    if (path_.empty()) return refuse(failure(ENOENT));
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return refuse(failure(errno));
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return refuse(failure(EISDIR));
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO, /dev/stdout: written where it is, as a
        // redirection would.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            return refuse(failure(errno));
        }
        seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return {};
    }
    if (exists) {
        // May this user write it? Asking open() answers as a redirection
        // would, for whoever runs us (root included); nothing is changed.
        const int probe = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) {
            return refuse(failure(errno));
        }
        ::close(probe);
        std::vector<char> real(PATH_MAX);
        if (::realpath(path_.c_str(), real.data()) == nullptr) {
            return refuse(failure(errno));
        }
        final_path_ = real.data();
    } else if (const int e = follow_links(path_, final_path_); e != 0) {
        // A new file, or a symlink whose target is yet to be made.
        return refuse(failure(e));
    }

    const auto slash = final_path_.rfind('/');
    const std::string base =
        slash == std::string::npos ? final_path_ : final_path_.substr(slash + 1);
    std::string pattern = folder_of(final_path_) + "." + base + ".XXXXXX";
    SignalsBlocked blocked;  // the name is in the table before a signal can come
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        // The file itself may be writable: say that its folder is what refuses.
        const int error_number = errno;
        if (!exists) return refuse(failure(error_number));
        struct statfs folder {};
        const std::string dir = folder_of(final_path_).empty() ? "." : folder_of(final_path_);
        if (::statfs(dir.c_str(), &folder) == 0 &&
            (folder.f_type == PROC_SUPER_MAGIC || folder.f_type == SYSFS_MAGIC)) {
            return refuse("cannot write '" + path_ +
                          "': it is one of the kernel's files (/proc, /sys), not a file to "
                          "write output to");
        }
        return refuse("cannot write '" + path_ + "': its folder takes no new file (" +
                      std::strerror(error_number) +
                      "), and a file is replaced only by a whole new one beside it");
    }
    temp_path_ = pattern;
    if (!register_temp(temp_path_)) {
        return refuse(failure(EMFILE));
    }
    // The mode a plain create would give; a replaced file keeps its own mode
    // and, where we may set it, its owner.
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept_owner = ::fchown(fd_, st.st_uid, st.st_gid);
        }
        ::fchmod(fd_, st.st_mode & 0777);
    } else {
        ::fchmod(fd_, 0666 & ~current_umask());
    }
    seekable_ = true;
    return {};
}

namespace {

// The stream's own calls, so that a failed write keeps the system's reason
// (a stdio stream keeps only that something failed).
ssize_t stream_write(void* cookie, const char* data, size_t size) {
    auto* file = static_cast<OutputFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file->fd(), data + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            file->note_write_error(n < 0 ? errno : EIO);
            errno = n < 0 ? errno : EIO;
            return done > 0 ? ssize_t(done) : -1;
        }
    }
    return ssize_t(done);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = ::lseek64(static_cast<OutputFile*>(cookie)->fd(), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int stream_close(void* cookie) {
    return ::close(static_cast<OutputFile*>(cookie)->fd());
}

}  // namespace

std::FILE* OutputFile::stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = ::fopencookie(this, "wb", {nullptr, stream_write, stream_seek, stream_close});
    }
    return stream_;
}

void OutputFile::note_write_error(int error_number) {
    if (write_error_ == 0) write_error_ = error_number;
}

Error OutputFile::failed(const std::string& reason) const {
    if (path_ == "-") return Error{"cannot write to standard output: " + reason};
    return Error{"cannot write '" + path_ + "': " + reason};
}

Error OutputFile::failed(int otherwise) const {
    return Error{failure(write_error_ != 0 ? write_error_ : otherwise)};
}

Status OutputFile::commit() {
    if (fd_ < 0) {
        return Error{failure(EBADF)};
    }
    int e = 0;
    if (stream_ != nullptr) {
        errno = 0;
        if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) e = errno != 0 ? errno : EIO;
        if (std::fclose(stream_) != 0 && e == 0) e = errno;
        stream_ = nullptr;
    } else if (::close(fd_) != 0) {
        e = errno;
    }
    fd_ = -1;
    if (write_error_ != 0) e = write_error_;  // the reason, not only that a write failed
    if (e == 0 && !temp_path_.empty()) {
        SignalsBlocked blocked;  // renamed and out of the table together
        if (::rename(temp_path_.c_str(), final_path_.c_str()) == 0) {
            unregister_temp(temp_path_);
            temp_path_.clear();
        } else {
            e = errno;
        }
    }
    close_quietly();
    if (e != 0) {
        return Error{failure(e)};
    }
    return {};
}

Status write_whole_file(const std::string& path, std::string_view bytes) {
    OutputFile file;
    if (Status opened = file.open(path); !opened) return opened;
    std::FILE* stream = file.stream();
    if (stream == nullptr) return file.failed(errno != 0 ? errno : EIO);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return file.failed();
    return file.commit();
}

}  // namespace bbsad
