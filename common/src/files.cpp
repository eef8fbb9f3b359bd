#include "common/files.hpp"
#include "common/tk.hpp"

#include <Python.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <dirent.h>
#include <set>
#include <sys/file.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace common {

namespace {

// The error number of an OSError, when it has one.
std::optional<int> os_errno(py::handle error) {
    std::optional<long long> err = try_int(py::getattr(error, "errno", py::none()));
    if (!err || *err <= 0 || *err > INT_MAX) return std::nullopt;
    return static_cast<int>(*err);
}

py::object open_utf8(py::handle path, const char* mode) {
    refuse_unless_regular(path);
    // Python's open(): its decoding, and its errors with its own error
    // numbers and classes, told in this program's words.
    try {
        return py::module_::import("builtins").attr("open")(path, mode, py::arg("encoding") = "utf-8");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        const std::optional<int> err = os_errno(e.value());
        const std::optional<std::string> name = text_fspath(path);
        if (!err || !name) throw;
        raise_own_os_error(*err, os_error_message(*err, *name, FileOp::Read), *name);
    }
}

// Runs fn(file) and closes the file whatever happens, like a with-block.
template <class F>
py::object with_file(py::object f, F fn) {
    py::object result;
    try {
        result = fn(f);
    } catch (...) {
        try {
            f.attr("close")();
        } catch (py::error_already_set&) {
        }
        throw;
    }
    f.attr("close")();
    return result;
}

[[noreturn]] void raise_os_error(int err, const std::string& filename) {
    errno = err;
    py::str name(filename);
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a write failed, in the user's words, for the causes the user can do
// something about; nothing for the others.
const char* plain_write_reason(int err) {
    switch (err) {
        case EROFS: return "読み取り専用のため保存できません";
        case EACCES: case EPERM: return "書き込む権限がないため保存できません";
        case ENOSPC: case EDQUOT: return "ディスクの空きが足りないため保存できません";
        default: return nullptr;
    }
}

// A failed write of `path`, in os_error_message's words.
[[noreturn]] void raise_write_error(int err, const std::string& path) {
    raise_own_os_error(err, os_error_message(err, path, FileOp::Write), path);
}
}  // namespace

std::string os_error_message(int err, const std::string& path, FileOp op) {
    const std::string name = base_name(path);
    const char* const cannot = op == FileOp::Read ? "読み込めません" : op == FileOp::Write ? "保存できません" : "使えません";
    if (op == FileOp::Write)
        if (const char* reason = plain_write_reason(err)) return name + " は" + reason;
    auto because = [&](const std::string& why) { return name + " は" + why + "ため" + cannot; };
    switch (err) {
        case EACCES: case EPERM:
            return op == FileOp::Read ? because("読む権限がない") : name + " を使う権限がありません";
        case EROFS: return because("読み取り専用の場所にある");
        case ENOSPC: case EDQUOT: return because("ディスクの空きが足りない");
        case EISDIR: return because("フォルダの");
        case ENOENT: {
            // The folder itself gone (userfile/ removed while the application
            // runs) says more than "not found".
            const std::string dir = dir_name(path);
            struct stat st {};
            if (dir != "." && stat(dir.c_str(), &st) != 0 && errno == ENOENT)
                return name + " のあるフォルダ " + dir + " が見つからないため" + cannot;
            return name + " が見つかりません";
        }
        case ENOTDIR: return because("途中のフォルダがフォルダでない");
        case ELOOP: return because("シンボリックリンクが循環している");
        case ENAMETOOLONG: return because("名前が長すぎる");
        case EMFILE: case ENFILE: return because("開いているファイルが多すぎる");
        case ENOMEM: return because("メモリが足りない");
        case EIO: return because("装置の読み書きでエラーが起きた");
        case EBUSY: case ETXTBSY: return because("ほかのプログラムが使用中の");
        default: break;
    }
    return name + " を" + cannot + "（" + std::strerror(err) + "）";
}

void refuse_unless_regular(py::handle path) {
    std::string p;
    try {
        p = fspath(path);
    } catch (py::error_already_set& e) {
        // Not a path this check can look at (bytes, an open descriptor):
        // open() says what it says about it.
        if (!e.matches(PyExc_Exception)) throw;
        return;
    } catch (py::cast_error&) {
        return;   // a name that is not UTF-8: the same
    }
    struct stat st {};
    // A missing file and a folder keep open()'s own errors.
    if (p.find('\0') != std::string::npos || stat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return;
    raise_own_os_error(EINVAL, base_name(p) + " は通常のファイルではないため読み込みません（名前付きパイプや装置ファイルなど）", p);
}

py::str read_text(py::handle path) {
    return with_file(open_utf8(path, "r"), [](py::object f) { return f.attr("read")(); });
}

py::list read_text_lines(py::handle path) {
    return with_file(open_utf8(path, "r"), [](py::object f) { return f.attr("readlines")(); });
}

py::object json_load(py::handle path) {
    // Python's json: its reading and its exact error messages.
    py::object json = py::module_::import("json");
    return with_file(open_utf8(path, "r"), [&](py::object f) { return json.attr("load")(f); });
}

bool json_blank(std::string_view bytes) { return bytes.find_first_not_of(" \t\n\r") == std::string_view::npos; }

std::optional<py::object> json_load_document(py::handle path) {
    try {
        py::str text = read_text(path);
        const Py_ssize_t n = PyUnicode_GET_LENGTH(text.ptr());
        bool blank = true;
        for (Py_ssize_t i = 0; i < n && blank; ++i) {
            const Py_UCS4 c = PyUnicode_READ_CHAR(text.ptr(), i);
            blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }
        if (blank) return std::nullopt;
        if (PyUnicode_READ_CHAR(text.ptr(), 0) != 0xFEFF)
            return py::module_::import("json").attr("loads")(text);   // json's own result and messages
    } catch (py::error_already_set& e) {
        // An OSError names its file already; a decoding or parsing error
        // (and a file nested too deep for the parser) does not.
        if (!e.matches(PyExc_Exception) || e.matches(PyExc_OSError)) throw;
        const std::string message = base_name(to_str(py::module_::import("os").attr("fspath")(path))) + ": " + to_str(e.value());
        py::raise_from(e, PyExc_ValueError, message.c_str());   // the parser's error stays its cause
        throw py::error_already_set();
    }
    // json.loads refuses a leading byte-order mark as well, but in words that
    // do not tell the user how to mend the file.
    raise_value_error(base_name(fspath(path)) + " の先頭に BOM があります。BOM なしの UTF-8 で保存し直してください");
}

std::string line_name(const std::string& file, std::size_t position, py::handle text) {
    py::str shown = py::str(text);
    const Py_ssize_t len = PyUnicode_GET_LENGTH(shown.ptr());
    std::string head = to_str(py::repr(shown[py::slice(0, 20, 1)]));
    return base_name(file) + " の" + std::to_string(position) + "件目のセリフ " + head + (len > 20 ? "…" : "");
}

void require_utf8(py::handle text, const std::string& what) {
    if (!PyUnicode_Check(text.ptr())) return;
    const Py_ssize_t len = PyUnicode_GET_LENGTH(text.ptr());
    for (Py_ssize_t i = 0; i < len; ++i) {
        if (!Py_UNICODE_IS_SURROGATE(PyUnicode_READ_CHAR(text.ptr(), i))) continue;
        const std::string reason = "surrogates not allowed（" + what + " に UTF-8 で保存できない文字があります）";
        py::object err = py::module_::import("builtins").attr("UnicodeEncodeError")("utf-8", text, i, i + 1, reason);
        PyErr_SetObject(PyExc_UnicodeEncodeError, err.ptr());
        throw py::error_already_set();
    }
}

py::str json_text(py::handle obj) {
    // Python's json.dumps: exactly the text json.dump writes.
    return py::module_::import("json").attr("dumps")(obj, py::arg("ensure_ascii") = false, py::arg("indent") = 2);
}

void atomic_write_text(py::handle path, py::handle text) {
    std::string p = fspath(path);
    // Encoded by Python, so a text it cannot write as UTF-8 (a lone
    // surrogate) fails with Python's own UnicodeEncodeError and message.
    std::string t = py::bytes(text.attr("encode")("utf-8"));
    atomic_write_text(p, t);
}

namespace {

// The temporary file of one write: owns its descriptor and removes the file
// unless it was renamed into place.
class TempFile {
public:
    TempFile(const std::string& dir, const std::string& base) {
        // The writer's process id is part of the name, so a later write can
        // tell a temporary left by a killed process from one being written.
        std::string tmpl = dir + "/" + temp_prefix(base) + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd_ = mkstemp(name.data());
        if (fd_ >= 0) path_ = name.data();
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty() && !renamed_) unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    static std::string temp_prefix(const std::string& base) { return "." + base + ".tmp-"; }

    int fd() const { return fd_; }
    // Closes the descriptor; returns 0 or the errno of close().
    int close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    // Renames the file over `target`; returns 0 or the errno of rename().
    int rename_to(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
        renamed_ = true;
        return 0;
    }

private:
    int fd_ = -1;
    std::string path_;
    bool renamed_ = false;
};

// Removes the temporaries of `base` in `dir` that a killed writer left: those
// whose process is gone (or is this one, which is not writing the file now),
// and those of older versions without a process id. Failures are ignored: the
// write itself does not depend on them.
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
    std::string prefix = TempFile::temp_prefix(base);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    pid_t self = getpid();
    while (dirent* ent = readdir(d)) {
        std::string name = ent->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        size_t dash = rest.find('-');
        bool stale = true;
        if (dash != std::string::npos && dash > 0 &&
            rest.find_first_not_of("0123456789") == dash) {
            pid_t pid = static_cast<pid_t>(std::strtol(rest.substr(0, dash).c_str(), nullptr, 10));
            stale = pid == self || (kill(pid, 0) != 0 && errno == ESRCH);
        }
        if (stale) unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

}  // namespace

namespace {

// The file a rewrite of `path` replaces: `path` itself, or the target of the
// symbolic link `path` (so the link stays a link). Refuses what must not be
// replaced behind the user's back; see atomic_write_text in files.hpp.
std::string rewrite_target(const std::string& path) {
    std::string target = path;
    struct stat lst {};
    if (lstat(path.c_str(), &lst) != 0) {
        if (errno == ENOENT) return target;   // a new file
        raise_os_error(errno, path);
    }
    if (S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            if (errno == ENOENT)
                raise_own_os_error(ENOENT, base_name(path) + " のリンク先のファイルが見つかりません（リンク切れのため書き込みません）", path);
            raise_os_error(errno, path);
        }
        target = resolved;
    }
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) raise_os_error(errno, path);
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        raise_own_os_error(EMLINK, base_name(path) + " はハードリンクされたファイルのため書き換えません（置き換えるとリンクが切れます）", path);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        raise_write_error(EACCES, path);
    return target;
}

}  // namespace

void atomic_write_text(const std::string& path, const std::string& text) {
    const std::string target = rewrite_target(path);
    std::string dir = py::module_::import("os.path").attr("dirname")(target).cast<std::string>();
    std::string base = py::module_::import("os.path").attr("basename")(target).cast<std::string>();
    if (dir.empty()) dir = ".";
    remove_stale_temporaries(dir, base);
    TempFile tmp(dir, base);
    if (tmp.fd() < 0) raise_write_error(errno, path);
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        fchmod(tmp.fd(), st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(tmp.fd(), 0666 & ~mask);
    }
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(tmp.fd(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            raise_write_error(errno, path);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(tmp.fd()) != 0) raise_write_error(errno, path);
    if (int err = tmp.close()) raise_write_error(err, path);
    if (int err = tmp.rename_to(target)) raise_write_error(err, path);
    // The rename itself reaches the disk with the folder.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
}

std::string keep_copy_aside(py::handle path) {
    std::string p = fspath(path);
    refuse_unless_regular(path);
    py::object same_bytes = py::module_::import("filecmp").attr("cmp");
    std::string copy = p + ".broken";
    for (int n = 2; path_exists(py::str(copy)); ++n) {
        // A copy of these very bytes is there already (kept at start, kept
        // by a copy that was closed before it saved): one is enough.
        bool same = false;
        error_text_of([&] { same = truthy(same_bytes(p, copy, py::arg("shallow") = false)); });
        if (same) return copy;
        copy = p + ".broken-" + std::to_string(n);
    }
    try {
        py::module_::import("shutil").attr("copyfile")(p, copy);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        // A full disk or a read-only folder is about the copy, whichever file
        // the error names; a missing right only when it names the copy (the
        // original may be the one that cannot be read).
        std::optional<long long> err = try_int(py::getattr(e.value(), "errno", py::none()));
        py::object named = py::getattr(e.value(), "filename", py::none());
        const bool about_copy = err && (*err == ENOSPC || *err == EDQUOT || *err == EROFS ||
                                        (PyUnicode_Check(named.ptr()) && named.equal(py::str(copy))));
        if (about_copy && plain_write_reason(static_cast<int>(*err))) raise_write_error(static_cast<int>(*err), copy);
        // The original itself cannot be read (no right to read it).
        if (err && *err > 0 && *err <= INT_MAX && PyUnicode_Check(named.ptr()) && named.equal(py::str(p)))
            raise_own_os_error(static_cast<int>(*err), os_error_message(static_cast<int>(*err), p, FileOp::Read), p);
        throw;
    }
    return copy;
}

void json_save(py::handle path, py::handle obj) { atomic_write_text(path, json_text(obj)); }

std::string path_join(const std::string& a, const std::string& b) {
    if (!b.empty() && b.front() == '/') return b;
    if (a.empty() || a.back() == '/') return a + b;
    return a + "/" + b;
}

bool path_exists(py::handle path) { return py::module_::import("os.path").attr("exists")(path).cast<bool>(); }

bool path_lexists(py::handle path) { return py::module_::import("os.path").attr("lexists")(path).cast<bool>(); }

namespace {
// The lock files this thread holds, so that taking one again is a no-op.
thread_local std::set<std::string> held_locks;
}  // namespace

namespace {
// How long a FileLock waits for another process: kLockWaitSeconds, or what
// BABBLORY_LOCK_WAIT_SECONDS says (a number of seconds, 0 or more).
double lock_wait_seconds() {
    const char* env = std::getenv("BABBLORY_LOCK_WAIT_SECONDS");
    if (!env || !*env) return kLockWaitSeconds;
    char* end = nullptr;
    const double s = std::strtod(env, &end);
    return end && *end == '\0' && s >= 0 && s < 3600 ? s : kLockWaitSeconds;
}

// The window a wait for a lock shows the busy cursor on: `window`, else the
// application's root window when Tk is running and this is its thread; None
// when there is no window to show it on.
py::object lock_wait_window(py::handle window) {
    if (!window.is_none()) return py::reinterpret_borrow<py::object>(window);
    PyObject* tkinter = PyImport_GetModule(py::str("tkinter").ptr());
    if (!tkinter) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::none();
    }
    py::object mod = py::reinterpret_steal<py::object>(tkinter);
    py::object root = py::getattr(mod, "_default_root", py::none());
    if (root.is_none()) return root;
    py::module_ threading = py::module_::import("threading");
    if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return py::none();
    return root;
}

[[noreturn]] void refuse_lock(int err, const std::string& path, const std::string& reason) {
    std::string message = "別のウィンドウまたはコピーが " + base_name(path) + " に書き込み中です";
    message += reason.empty() ? "。しばらくしてからもう一度お試しください（変更は保存していません）"
                              : "（" + reason + "。変更は保存していません）";
    raise_own_os_error(err, message, path);
}
}  // namespace

FileLock::FileLock(py::handle path) : FileLock(path, py::none(), true) {}

FileLock::FileLock(py::handle path, py::handle window) : FileLock(path, window, true) {}

FileLock::FileLock(py::handle path, NoWait) : FileLock(path, py::none(), false) {}

FileLock::FileLock(py::handle path, py::handle window, bool wait) {
    const std::string user_path = fspath(path);
    std::string lock_path = user_path + ".lock";
    if (held_locks.count(lock_path)) {
        held_ = true;
        return;
    }
    const std::string lock_name = base_name(lock_path);
    // Never through a symbolic link: a link (even a dangling one) would make
    // or lock a file somewhere else than beside the user file.
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int err = errno;
        // The folder is gone (a missing lock file is made here).
        if (err == ENOENT || err == ENOTDIR) raise_write_error(err, user_path);
        // The lock file cannot be made or opened where the user file cannot
        // be written either (a read-only folder or file system, a full disk):
        // that, not another writer, is what stops the change. A lock file
        // left by another user (a run as root) is named: the user file may
        // well be writable.
        struct stat lst {};
        if ((err == EACCES || err == EPERM) && lstat(lock_path.c_str(), &lst) == 0)
            raise_own_os_error(err, base_name(user_path) + " はロックファイル " + lock_name + " に書き込む権限がないため保存できません",
                   user_path);
        if (plain_write_reason(err)) raise_write_error(err, user_path);
        std::string reason = err == ELOOP ? "ロックファイル " + lock_name + " がシンボリックリンクのため使えません"
                             : err == EISDIR ? "ロックファイル " + lock_name + " がフォルダのため使えません"
                                             : "ロックファイル " + lock_name + " を使えません: " + std::strerror(err);
        refuse_lock(err, user_path, reason);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        const bool other_user = S_ISREG(st.st_mode) && st.st_uid != geteuid();
        ::close(fd);
        refuse_lock(other_user ? EACCES : EINVAL, user_path,
                    "ロックファイル " + lock_name + (other_user ? " が別のユーザーのもののため使えません" : " が通常のファイルではないため使えません"));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if ((err == EWOULDBLOCK || err == EINTR) && !wait) {
            ::close(fd);
            return;
        }
        if (err == EWOULDBLOCK || err == EINTR) {
            // Another process holds it: the busy cursor at once, then a
            // bounded wait without the interpreter lock, looking now and then.
            // (None is never passed on: BusyCursor would look for the
            // default root, and tkinter makes one when there is none.)
            std::optional<tk::BusyCursor> busy;
            try {
                py::object shown_on = lock_wait_window(window);
                if (!shown_on.is_none()) busy.emplace(shown_on, true);
            } catch (...) {
                ::close(fd);
                throw;
            }
            using Clock = std::chrono::steady_clock;
            const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(lock_wait_seconds()));
            for (;;) {
                int rc;
                {
                    py::gil_scoped_release unlocked;
                    rc = flock(fd, LOCK_EX | LOCK_NB);
                    err = errno;
                    if (rc != 0 && (err == EWOULDBLOCK || err == EINTR) && Clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (rc == 0) break;
                if (PyErr_CheckSignals() != 0) {
                    ::close(fd);
                    throw py::error_already_set();
                }
                if (err != EWOULDBLOCK && err != EINTR) {
                    ::close(fd);
                    raise_os_error(err, lock_path);
                }
                if (Clock::now() >= deadline) {
                    ::close(fd);
                    refuse_lock(EAGAIN, user_path, "");
                }
            }
        } else {
            ::close(fd);
            raise_os_error(err, lock_path);
        }
    }
    fd_ = fd;
    held_ = true;
    lock_path_ = lock_path;
    held_locks.insert(lock_path_);
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    held_locks.erase(lock_path_);
    ::close(fd_);   // releases the lock
}

std::string fspath(py::handle path) { return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>(); }

std::optional<std::string> text_fspath(py::handle path) {
    try {
        py::object p = py::module_::import("os").attr("fspath")(path);
        if (PyUnicode_Check(p.ptr())) return p.cast<std::string>();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    } catch (py::cast_error&) {
    }
    return std::nullopt;
}

}  // namespace common
