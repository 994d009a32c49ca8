// Every output of bbsad and opl2-render, run as a real process against every
// kind of path a user can name, and interrupted by real signals: the rename
// replaces only regular files, devices and FIFOs are written in place, links
// stay links, refusals follow the shell, and nothing half-written remains.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/one_line_exit.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

// Both programs are started from here. The path goes into shell lines that first change folder, so
// it has to be absolute, and it goes in unquoted.
const std::string build_dir = BBSAD_BUILD_DIR;

// The stream is a temporary that closes at the end of the statement, so the bytes are out before
// the caller starts a program that reads them. An existing file is truncated and keeps its mode.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The iterator leaves out just "." and "..", so a hidden temporary file left behind shows up here
// and breaks the comparison with the expected set.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The samples of an audio file, whatever its header says of its length.
std::vector<short> decode(const fs::path& path) {
    // libsndfile wants this zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<short> samples;
    short block[4096];
    sf_count_t n;
    // Reads until nothing more comes instead of trusting info.frames. The count is in items, not
    // frames, so several channels would land interleaved in one vector.
    while ((n = sf_read_short(file, block, 4096)) > 0)
        samples.insert(samples.end(), block, block + n);
    sf_close(file);
    return samples;
}

// One output of one program. The command has {} where the path goes.
struct Kind {
    const char* name;
    const char* extension;
    std::string command;
    bool audio;    // compared by their samples: a streamed FLAC has no length
    bool streams;  // can go to a pipe or to standard output
};

// Both statics are made on the first call and live until the process ends, so the path stays valid
// for every test. The folder has to be declared before the path, whose initialiser writes into it.
const fs::path& render_script() {
    static const ScratchDir scratch("output-script");
    static const fs::path path = [] {
        scratch.open_to_all();  // opl2-render reads it as nobody too
        fs::path p = scratch.path() / "script.txt";
        write_file(p,
                   "w 20 01\nw 40 10\nw 60 F0\nw 80 77\nw A0 98\nw 23 01\nw 43 00\n"
                   "w 63 F0\nw 83 77\nw B0 31\ns 3000\nw B0 11\ns 1000\n");
        return p;
    }();
    return path;
}

// Half a second keeps each run short, as the table test repeats a command for each path. The WAV
// row is the one that cannot stream, so it takes the refusal branches for the FIFO and for the
// link to standard output.
std::vector<Kind> kinds() {
    const std::string bbsad = build_dir + "/bbsad ";
    return {
        {"record", ".cast", bbsad + "--record {} --seconds 0.5", false, true},
        {"opl_log", ".txt", bbsad + "--opl-log {} --seconds 0.5", false, true},
        {"render_flac", ".flac", bbsad + "--render-audio {} --seconds 0.5", true, true},
        {"render_wav", ".wav", bbsad + "--render-audio {} --seconds 0.5", true, false},
        {"opl2_render", ".raw", build_dir + "/opl2-render " + render_script().string() + " {}",
         false, true},
    };
}

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

// Works on its own copy and fills the first {} only: "--record {} --seconds 0.5" with "first.cast"
// becomes "--record first.cast --seconds 0.5". A command without {} makes replace() throw
// std::out_of_range.
std::string with_path(std::string command, const std::string& path) {
    command.replace(command.find("{}"), 2, path);
    return command;
}

struct Outcome {
    // Stays -1 when the shell did not exit normally, which no real exit code can equal.
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `command` by the shell in `dir`, its output kept beside dir.
Outcome run_in(const fs::path& dir, const std::string& command) {
    // Kept outside `dir`, so that entries(dir) sees only what the program under test made.
    const fs::path out = dir.parent_path() / "stdout";
    const fs::path err = dir.parent_path() / "stderr";
    // The redirections bind to the last command alone, so a caller with a list of commands has to
    // wrap it in parentheses. The shell opens both files as ourselves before any switch to nobody,
    // who therefore needs no rights on them.
    const std::string line = "cd '" + dir.string() + "' && " + command + " >'" + out.string() +
                             "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

bool is_root() {
    return ::geteuid() == 0;
}

// A prefix for a command, hence the space at the end. Supplementary groups are dropped too, since
// one of root's could still grant access. 65534 is also the owner given to files in the chown
// calls below, and switching to it takes root.
constexpr const char* as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Two levels: the programs run in dir(), and helper files (captured output, exit status, decoding
// copies, the probe) go beside it in root(). reset() renews dir() alone, so helper files neither
// vanish with it nor count as its entries.
class Workspace {
public:
    // Open to every user: some cases write as nobody.
    explicit Workspace(const std::string& name) : scratch_("output-" + name) {
        scratch_.open_to_all();
        fs::create_directories(dir());
    }
    const fs::path& root() const { return scratch_.path(); }
    fs::path dir() const { return root() / "case"; }
    // An empty case folder.
    void reset() {
        // Removing the folder itself, not just its contents, also drops the owner and mode that an
        // earlier case gave it.
        fs::remove_all(dir());
        fs::create_directory(dir());
    }

private:
    const ScratchDir scratch_;
};

// --- The path table ---------------------------------------------------------

enum class Setup {
    regular,
    fresh,
    symlink,
    fifo,
    device,
    read_only,
    locked_folder,
    dash,
    dev_stdout,
    folder
};

struct PathCase {
    const char* name;
    Setup setup;
};

// All rows run in order inside one test, each in a fresh folder. A new kind of path needs a Setup
// value, a row here and a case in both switches of EveryKindOfPath: one prepares the path, the
// other checks the result.
constexpr PathCase path_cases[] = {
    {"regular file", Setup::regular},
    {"new file", Setup::fresh},
    {"symlink", Setup::symlink},
    {"FIFO with a reader", Setup::fifo},
    {"character device", Setup::device},
    {"read-only file", Setup::read_only},
    {"writable file in a folder closed to us", Setup::locked_folder},
    {"-", Setup::dash},
    {"link to /proc/self/fd/1 (as /dev/stdout), a pipe", Setup::dev_stdout},
    {"directory", Setup::folder},
};

class OutputPaths : public testing::TestWithParam<Kind> {
protected:
    // What the output holds, reduced to what must be equal across cases.
    std::string content_of(const std::string& bytes) const {
        // Anything that is not audio must match byte for byte. Audio is compared by its decoded
        // samples, because the header of a streamed file may differ from that of a file written to
        // disk.
        if (!GetParam().audio) return bytes;
        const fs::path p = space_.root() / (std::string("decode") + GetParam().extension);
        write_file(p, bytes);
        const std::vector<short> samples = decode(p);
        fs::remove(p);
        // The samples are handed back as raw bytes, two for each, so both sorts of output compare
        // as strings. Output that cannot be decoded gives an empty string, which cannot equal the
        // reference of more than 200 bytes.
        return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }

    Workspace space_{GetParam().name};
};

// Whether a shell redirection by `user` (empty: ourselves) may write a file
// of this mode and owner, asked of the shell itself on a copy.
bool shell_may_write(const fs::path& root, const std::string& user, mode_t mode, bool nobody) {
    // The probe has a folder of its own beside the case folder, so it does not disturb the entries
    // being checked.
    const fs::path probe_dir = root / "probe";
    fs::create_directories(probe_dir);
    const fs::path probe = probe_dir / "probe";
    write_file(probe, "old\n");
    ::chmod(probe.c_str(), mode);
    if (nobody) {
        EXPECT_EQ(::chown(probe_dir.c_str(), 65534, 65534), 0);
        EXPECT_EQ(::chown(probe.c_str(), 65534, 65534), 0);
    }
    // The redirection of the empty command ":" opens the file for writing and truncates it; the
    // shell's exit status tells whether that was allowed. With mode 0444 an ordinary owner is
    // refused, while root with its usual capabilities gets through.
    const std::string command = user + "sh -c ': > \"" + probe.string() + "\"' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    fs::remove_all(probe_dir);
    return ok;
}

TEST_P(OutputPaths, EveryKindOfPath) {
    const Kind& kind = GetParam();
    const std::string ext = kind.extension;
    const fs::path dir = space_.dir();
    // umask() can be read only by setting it, so it is set to 0 and put back at once. The mask is
    // needed below to work out the mode of a new file.
    const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();

    // A plain run to a new file supplies the reference for every row. The size check keeps two
    // empty outputs from passing as equal.
    const Outcome first = run_in(dir, with_path(kind.command, "first" + ext));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string reference = content_of(read_file(dir / ("first" + ext)));
    ASSERT_GT(reference.size(), 200u);

    // GTEST_SKIP returns from the test, so the skip is noted here and reported after the loop;
    // otherwise the rows after the device would not run.
    bool device_skipped = false;
    for (const PathCase& c : path_cases) {
        // Read-only: as ourselves, and when we are root also as nobody.
        for (const bool nobody : {false, true}) {
            if (nobody && (c.setup != Setup::read_only || !is_root())) continue;
            if (c.setup == Setup::dash && !kind.streams) continue;  // '-' is FLAC, row above
            SCOPED_TRACE(std::string(c.name) + (nobody ? " (as nobody)" : ""));
            space_.reset();
            std::string target = "out" + ext;
            std::set<std::string> expected_entries{target};
            std::string user;
            std::string command;
            switch (c.setup) {
                case Setup::regular:
                    // 0640 is unlike the mode a new file gets under a common umask (0644 with
                    // 022), so the check below can tell a kept mode from a fresh one.
                    write_file(dir / target, "old\n");
                    ::chmod((dir / target).c_str(), 0640);
                    break;
                case Setup::fresh:
                    break;
                case Setup::symlink:
                    write_file(dir / ("real" + ext), "old\n");
                    // The link's text is relative and resolves inside the case folder. The check
                    // afterwards expects this same text, so a link rewritten to another path
                    // fails.
                    fs::create_symlink("real" + ext, dir / target);
                    expected_entries.insert("real" + ext);
                    break;
                case Setup::fifo:
                    ASSERT_EQ(::mkfifo((dir / target).c_str(), 0644), 0);
                    // Opening a FIFO for writing blocks until someone reads, so the reader starts
                    // first, in the background. The timeout ends it if the program refuses the
                    // path and never opens the other end.
                    command = "{ timeout 20 cat " + target + " >../from_fifo & } ; ";
                    break;
                case Setup::device:
                    // Making a device node takes root. This `continue` leaves the switch and goes
                    // on with the loop over `nobody`, so the command is not run.
                    if (!is_root()) {
                        device_skipped = true;
                        continue;
                    }
                    ASSERT_EQ(::mknod((dir / target).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
                        << std::strerror(errno);
                    break;
                case Setup::read_only:
                    write_file(dir / target, "old\n");
                    ::chmod((dir / target).c_str(), 0444);
                    // Nobody owns the folder as well as the file, so a new file could be created
                    // there and renamed over the old one. Only respect for the file's own mode
                    // 0444 leads to the expected refusal.
                    if (nobody) {
                        user = as_nobody;
                        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
                        ASSERT_EQ(::chown((dir / target).c_str(), 65534, 65534), 0);
                    }
                    break;
                case Setup::locked_folder:
                    // Root passes any folder's permissions: then try it as nobody.
                    write_file(dir / target, "old\n");
                    // The file belongs to nobody and is writable, but the folder stays root's. The
                    // folder is closed last, because an ordinary user could not create the file in
                    // it afterwards.
                    if (is_root()) {
                        user = as_nobody;
                        ASSERT_EQ(::chown((dir / target).c_str(), 65534, 65534), 0);
                    }
                    ::chmod(dir.c_str(), 0555);
                    break;
                case Setup::dash:
                    target = "-";
                    // Nothing may appear in the folder, not even a file called "-".
                    expected_entries.clear();
                    break;
                case Setup::dev_stdout:
                    // What /dev/stdout is, made here so that a fault could harm
                    // nothing outside this folder.
                    fs::create_symlink("/proc/self/fd/1", dir / target);
                    break;
                case Setup::folder:
                    fs::create_directory(dir / target);
                    break;
            }
            if (c.setup == Setup::dev_stdout) {
                // A pipeline returns the status of its last command, here cat, so the program's
                // own status goes through a file beside the case folder. The link resolves in the
                // program to its own descriptor 1, which is the pipe.
                command = "{ " + with_path(kind.command, target) +
                          "; echo $? >../status; } | cat >../from_stdout; exit $(cat ../status)";
            } else {
                // The status is saved before `wait`, which would overwrite $?. Waiting lets the
                // FIFO's reader finish, so from_fifo is complete when it is read; without a
                // background job it returns at once.
                command += user + with_path(kind.command, target) + "; s=$?; wait; exit $s";
            }
            const Outcome r = run_in(dir, "( " + command + " )");
            const fs::path written = dir / (c.setup == Setup::symlink ? "real" + ext : target);

            switch (c.setup) {
                case Setup::regular:
                case Setup::fresh:
                case Setup::symlink: {
                    EXPECT_EQ(r.exit_code, 0) << r.err;
                    EXPECT_EQ(content_of(read_file(written)), reference);
                    struct stat st {};
                    EXPECT_EQ(::lstat(written.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISREG(st.st_mode));
                    // The regular file keeps the 0640 it had. A new file gets 0666 less the umask,
                    // 0644 for 022; the symlink's target was created under the same umask, so the
                    // same value fits it.
                    const mode_t want = c.setup == Setup::regular ? 0640 : (0666 & ~mask);
                    EXPECT_EQ(st.st_mode & 07777, want);
                    if (c.setup == Setup::symlink) {
                        EXPECT_TRUE(fs::is_symlink(dir / target));
                        // With an error_code, a link that was replaced by a file gives an empty
                        // path and a failed check instead of an exception.
                        std::error_code error;
                        EXPECT_EQ(fs::read_symlink(dir / target, error), "real" + ext);
                    }
                    break;
                }
                case Setup::fifo:
                    EXPECT_TRUE(fs::is_fifo(dir / target));
                    if (kind.streams) {
                        EXPECT_EQ(r.exit_code, 0) << r.err;
                        EXPECT_EQ(content_of(read_file(space_.root() / "from_fifo")), reference);
                    } else {
                        EXPECT_EQ(r.exit_code, 1);
                        EXPECT_NE(r.err.find("cannot write '" + target + "'"), std::string::npos)
                            << r.err;
                        EXPECT_NE(r.err.find(".flac"), std::string::npos) << r.err;
                    }
                    break;
                case Setup::device: {
                    EXPECT_EQ(r.exit_code, 0) << r.err;
                    struct stat st {};
                    EXPECT_EQ(::lstat(written.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISCHR(st.st_mode));
                    EXPECT_EQ(st.st_rdev, makedev(1, 3));
                    break;
                }
                case Setup::read_only: {
                    // The shell's answer picks the branch: either the file holds the new output,
                    // or the program refuses and the old text is intact. In both, the mode has to
                    // remain 0444.
                    const bool shell = shell_may_write(space_.root(), user, 0444, nobody);
                    if (nobody) {
                        EXPECT_FALSE(shell) << "nobody may write a read-only file?";
                    }
                    struct stat st {};
                    EXPECT_EQ(::lstat(written.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0444u);
                    if (shell) {
                        EXPECT_EQ(r.exit_code, 0) << r.err;
                        EXPECT_EQ(content_of(read_file(written)), reference);
                    } else {
                        EXPECT_TRUE(exits_with_one_line(
                            r.exit_code, r.err, 1, "",
                            "cannot write '" + target + "': " + std::strerror(EACCES)));
                        EXPECT_EQ(read_file(written), "old\n");
                    }
                    break;
                }
                case Setup::dash:
                    EXPECT_EQ(r.exit_code, 0) << r.err;
                    EXPECT_EQ(content_of(r.out), reference);
                    break;
                case Setup::dev_stdout:
                    EXPECT_TRUE(fs::is_symlink(dir / target));
                    if (kind.streams) {
                        EXPECT_EQ(r.exit_code, 0) << r.err;
                        EXPECT_EQ(content_of(read_file(space_.root() / "from_stdout")), reference);
                    } else {
                        EXPECT_EQ(r.exit_code, 1);
                        EXPECT_NE(r.err.find(".flac"), std::string::npos) << r.err;
                    }
                    break;
                // The folder is opened again before the checks, since an ordinary user could not
                // remove the file from it in the next reset().
                case Setup::locked_folder:
                    // The one place where a redirection would write in place, and
                    // we refuse instead: a run must not leave the file half-written.
                    ::chmod(dir.c_str(), 0755);
                    EXPECT_EQ(r.exit_code, 1);
                    EXPECT_NE(
                        r.err.find("cannot write '" + target + "': its folder takes no new file"),
                        std::string::npos)
                        << r.err;
                    EXPECT_EQ(read_file(written), "old\n");
                    break;
                case Setup::folder:
                    EXPECT_EQ(r.exit_code, 1);
                    EXPECT_NE(r.err.find("cannot write '" + target + "': " + std::strerror(EISDIR)),
                              std::string::npos)
                        << r.err;
                    EXPECT_TRUE(fs::is_directory(written));
                    // A temporary file created inside the named directory would show here, where
                    // entries(dir) does not look.
                    EXPECT_TRUE(fs::is_empty(written));
                    break;
            }
            EXPECT_EQ(entries(dir), expected_entries) << "nothing else, hidden or not";
        }
    }
    if (device_skipped) GTEST_SKIP() << "the character device row needs root (mknod)";
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so the same holds for Kind::name.
std::string kind_name(const testing::TestParamInfo<Kind>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputPaths, testing::ValuesIn(kinds()), kind_name);

// --- Interrupted runs -------------------------------------------------------

// Starts `command` through the shell (which execs it, keeping the pid), with
// the default dispositions unless the shell line says otherwise.
pid_t spawn(const std::string& command, const fs::path& dir) {
    const std::string line = "cd '" + dir.string() + "' && exec " + command + " >/dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Dispositions ignored by our parent would be inherited, and a POSIX shell cannot reset a
    // signal that was ignored when it started. They are therefore set to default before the shell
    // runs, and no signal is left blocked.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. Callers see any failure as -1.
    const int e = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    return e == 0 ? pid : -1;
}

// Waits for a hidden file to appear in the watched folder.
bool wait_for_temporary(int watch_fd, int timeout_ms) {
    alignas(inotify_event) char buffer[4096];
    pollfd p{watch_fd, POLLIN, 0};
    // The timeout applies to each poll, so events for other names start it afresh. A time-out or a
    // poll error ends the loop with false.
    while (::poll(&p, 1, timeout_ms) > 0) {
        const ssize_t n = ::read(watch_fd, buffer, sizeof buffer);
        // One read can deliver several events of different sizes. Each is a fixed header plus
        // `len` bytes of padded name: a 16-byte header with a 16-byte name field puts the next
        // event 32 bytes on.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && event->name[0] == '.') return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

struct LongRun {
    const char* name;
    const char* output;
    std::string command;  // {} is the output
};

// Each run has to be still busy when the signal arrives: the renders are asked for an hour, record
// and opl_log have no limit, and opl2-render reads long.txt, which the test writes into the
// folder.
std::vector<LongRun> long_runs() {
    const std::string bbsad = build_dir + "/bbsad ";
    return {
        {"render_wav", "out.wav", bbsad + "--render-audio {} --seconds 3600"},
        {"render_flac", "out.flac", bbsad + "--render-audio {} --seconds 3600"},
        {"record", "out.cast", bbsad + "--record {}"},
        {"opl_log", "out.txt", bbsad + "--opl-log {}"},
        {"render_video_mp4", "out.mp4", bbsad + "--render-video {} --seconds 3600"},
        {"render_video_mkv", "out.mkv", bbsad + "--render-video {} --seconds 3600"},
        {"opl2_render", "out.raw", build_dir + "/opl2-render long.txt {}"},
    };
}

TEST(InterruptedRun, RemovesItsTemporaryFileAndExitsWithTheSignalsCode) {
    Workspace space("signals");
    const fs::path dir = space.dir();
    for (const LongRun& run : long_runs()) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(run.name) + " " + strsignal(signal_number));
            space.reset();
            write_file(dir / "long.txt", "w B0 31\ns 178977600\n");
            const std::string out = run.output;
            write_file(dir / out, "old\n");  // an earlier result, to be kept
            int status = 0;
            bool interrupted = false;
            // The short runs may finish before the signal lands; try again then.
            for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
                // The watch is set before the program starts, or the creation of its temporary
                // file could be missed. Each attempt takes a new one, so that events from the
                // previous attempt do not count.
                const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                ASSERT_GE(watch, 0);
                ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
                const pid_t pid = spawn(with_path(run.command, out), dir);
                ASSERT_GT(pid, 0);
                // Signalling waits for the temporary file, because only then is there something to
                // clean up. The process is signalled and reaped even when no such file was seen.
                const bool seen = wait_for_temporary(watch, 20'000);
                ::kill(pid, signal_number);
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ::close(watch);
                if (!seen) break;
                // Only a clean exit with 0 counts as finished too early. Such a run has replaced
                // the earlier result, so that is written again before the next attempt.
                interrupted = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                if (!interrupted) write_file(dir / out, "old\n");
            }
            if (!interrupted) {
                ADD_FAILURE() << "no temporary file appeared, or every run ended before the signal";
                continue;
            }
            // The program must exit by itself instead of dying from the signal, with the code a
            // shell would report: 128 + 15 = 143 for SIGTERM.
            EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
            EXPECT_EQ(entries(dir), (std::set<std::string>{"long.txt", out}));
            EXPECT_EQ(read_file(dir / out), "old\n");
        }
    }
}

TEST(InterruptedRun, AnIgnoredHangupIsLeftIgnored) {
    Workspace space("nohup");
    const fs::path dir = space.dir();
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    // As under nohup: the shell sets SIGHUP to ignored, then execs bbsad.
    const pid_t pid = spawn(
        "sh -c 'trap \"\" HUP; exec " + build_dir + "/bbsad --render-audio out.wav --seconds 60'",
        dir);
    // An ignored signal stays ignored across exec. spawn() first sets SIGHUP to default, so it is
    // the inner trap that makes it ignored here, whatever the test inherited.
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_temporary(watch, 20'000));
    ::kill(pid, SIGHUP);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(entries(dir), std::set<std::string>{"out.wav"});
    // 60 seconds at 48,000 samples a second make 2,880,000; the tolerance of 48 samples is one
    // millisecond. A run cut short by the hangup would miss this by far.
    EXPECT_NEAR(double(decode(dir / "out.wav").size()), 60.0 * 48'000, 48.0);
}

}  // namespace
}  // namespace bbsad
