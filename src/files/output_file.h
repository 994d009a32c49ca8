// An output file that a run either completes or leaves as it found it.
//
// Where the path leads decides how it is written, as a shell redirection
// would reach it:
//  - "-" is standard output, written as it goes;
//  - a device or a FIFO is opened and written in place;
//  - a regular file, or a name that does not exist yet, is written under a
//    temporary name in the same folder (".NAME.XXXXXX") and renamed over it
//    by commit(), so the old contents stay until the new ones are whole;
//  - a symlink is followed: its target is what gets written (the temporary
//    file lies beside the target), and the link stays a link;
//  - a folder, or a file the user may not write, is an error naming the path.
//
// While any output file is open, SIGINT, SIGTERM and SIGHUP (unless they are
// ignored) remove every temporary file and end the process with 128 + the
// signal's number, so an interrupted run leaves nothing half-written behind.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "result/result.h"

namespace bbsad {

// Writes `bytes` as the whole of the file at `path`, as an OutputFile does.
Status write_whole_file(const std::string& path, std::string_view bytes);

class OutputFile {
public:
    OutputFile() = default;
    // Without commit(): closes and removes the temporary file.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // An Error with a one-line message ("cannot write 'PATH': reason").
    Status open(const std::string& path);

    int fd() const { return fd_; }
    // A buffered stream over fd(), made on first use; commit() closes it. The
    // first write through it that fails keeps its reason for failed().
    std::FILE* stream();
    // Keeps the reason (an errno) of a write to fd() that failed elsewhere,
    // such as in a library writing to the descriptor itself; the first counts.
    void note_write_error(int error_number);
    // The one message for an output that could not be written: "cannot write
    // 'PATH': " and the system's reason, the first write error seen, else
    // `otherwise` (an errno).
    Error failed(int otherwise = EIO) const;
    // The same message with a reason of our own.
    Error failed(const std::string& reason) const;
    // The first failed write's errno, or 0.
    int write_error() const { return write_error_; }
    // False for a pipe, a terminal and other outputs that cannot go back.
    bool seekable() const { return seekable_; }
    // True when the data goes to a temporary file that commit() renames.
    bool replaces() const { return !temp_path_.empty(); }
    const std::string& path() const { return path_; }

    // Flushes and closes, then renames the temporary file into place. An
    // Error on any failure; the temporary file is gone then.
    Status commit();

private:
    void close_quietly();
    Status refuse(std::string message);  // closes, then the Error
    std::string failure(int error_number) const;

    std::string path_;        // as the user gave it
    std::string final_path_;  // where the data lands, symlinks followed
    std::string temp_path_;   // empty when written in place
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int write_error_ = 0;  // the first failed write's errno
    bool seekable_ = false;
    bool guarded_ = false;  // counted in the signal guard
};

}  // namespace bbsad
