// User files: reading through Python's own open()/json (so newline handling,
// decoding errors and JSON parsing are exactly the interpreter's), and the one
// atomic rewrite every user file goes through.
#pragma once

#include "common/py.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Raises OSError (EINVAL, naming the file) when `path` names something that
// is neither a regular file nor a folder (a named pipe, a device, a socket):
// opening such a file for reading can wait for good. A missing file and a
// folder are left to open() and its own errors. Every reader of a user file
// checks first; read_text, read_text_lines and json_load do it themselves.
void refuse_unless_regular(py::handle path);

// open(path, "r", encoding="utf-8").read() / .readlines(); raises what open()
// raises (the same OSError subclass, FileNotFoundError for a missing file,
// its text os_error_message's), and refuses a file that is not a regular
// file (above) unopened.
py::str read_text(py::handle path);
py::list read_text_lines(py::handle path);

// json.load of a UTF-8 file; raises what open()/json.load raise (and refuses
// a file that is not a regular file, as read_text does).
py::object json_load(py::handle path);
// The one rule of every reader of the library (texts.json), in the engine and
// in every window, over the file's bytes or its text:
// - a leading UTF-8 byte-order mark makes the file unreadable, as json.load
//   refuses it, with a message saying how to mend it ("texts.json の先頭に
//   BOM があります。BOM なしの UTF-8 で保存し直してください");
// - a file holding nothing but what json.load takes for white space (space,
//   tab, LF, CR) is blank: an empty library; any other character (U+3000,
//   U+00A0, U+2028, ...) is what json.load says about it.
// json_blank(bytes): nothing but that white space.
bool json_blank(std::string_view bytes);
// json.load of the file with that rule: nothing for a blank file. Raises what
// open() raises (FileNotFoundError for a missing file); a file that cannot be
// read or parsed raises ValueError naming the file ("texts.json: Expecting
// value: line 1 column 1 (char 0)", the interpreter's error as its cause; the
// byte-order mark's message above).
std::optional<py::object> json_load_document(py::handle path);

// A line of the library as a message names it: "texts.json の3件目のセリフ
// 'かさをさした…'" (`position` from 1; the text's repr, cut after 20
// characters). `file` is the library's path or name.
std::string line_name(const std::string& file, std::size_t position, py::handle text);
// Raises UnicodeEncodeError, as encoding `text` (a str) to UTF-8 would, when
// it holds a lone surrogate (a "\ud800" escape another program wrote), its
// reason naming `what` ("surrogates not allowed（<what> に UTF-8 で保存
// できない文字があります）"), so a write that cannot be made says which line
// is at fault; does nothing otherwise.
void require_utf8(py::handle text, const std::string& what);

// json.dumps(obj, ensure_ascii=False, indent=2): the text json.dump writes.
py::str json_text(py::handle obj);

// A failed operation on the file at `path` in this program's own words,
// naming the file by its name (and the folder by its path when the folder is
// what is missing): reading it ("settings.json は読む権限がないため読み込め
// ません", "… はフォルダのため読み込めません", "… のあるフォルダ userfile が
// 見つからないため読み込めません"), writing it ("texts.json は読み取り専用の
// ため保存できません", "… はディスクの空きが足りないため保存できません") or
// anything else done with it ("… を使う権限がありません"). An error number
// with no plain words of its own gives the system's text after the sentence
// ("… を読み込めません（Input/output error）").
enum class FileOp { Read, Write, Use };
std::string os_error_message(int err, const std::string& path, FileOp op);

// Replaces the file at `path` with `text` (UTF-8, "\n" kept as is): the text
// goes to a temporary file in the same folder, is flushed to disk and renamed
// over the old file, so a crash never leaves a half-written file behind. The
// old file's permission bits are kept. Raises OSError (with the file name)
// and leaves the old file untouched when anything fails: a read-only file
// system, a missing right to write and a full disk in this program's own
// words, naming the file ("texts.json は読み取り専用のため保存できません",
// "…は書き込む権限がないため…", "…はディスクの空きが足りないため…"; see
// raise_own_os_error), anything else as the system says it.
// A symbolic link is followed: its target is rewritten (the temporary file
// beside the target) and the link stays a link. A file the user did not give
// this program to rewrite is refused with OSError and left as it is: a link
// whose target is missing (ENOENT, "texts.json のリンク先のファイルが見つかり
// ません…"), a file with more than one hard link (EMLINK, "texts.json はハード
// リンクされたファイルのため…") and a file this process may not write (EACCES,
// the missing right above).
void atomic_write_text(py::handle path, py::handle text);
void atomic_write_text(const std::string& path, const std::string& text);

// atomic_write_text(path, json_text(obj)).
void json_save(py::handle path, py::handle obj);

// Keeps a copy of a user file that could not be read, before anything
// replaces it: copies it to "<path>.broken" (or "<path>.broken-2", -3, ... so
// an earlier copy is never overwritten) and returns the copy's path; an
// earlier copy holding the very same bytes is returned instead. Raises
// OSError when no copy can be made (a full disk, a read-only or unwritable
// folder in the plain words of atomic_write_text, naming the copy); the
// caller must then not replace the file.
std::string keep_copy_aside(py::handle path);

// An advisory lock between processes (and threads) on "<path>.lock", beside
// the user file: every read-change-write of a user file holds one from the
// read at write time to the rename, so two running copies of the application
// take turns and neither loses the other's change. Taken again for the same
// file by a thread that holds it, it does nothing (no deadlock). The lock
// file stays (removing it while another process waits on it would split the
// lock).
// The wait is bounded: when another process holds the lock, the busy cursor
// shows at once over `window` (None: the application's windows, when there
// are any and this is their thread), the wait runs without the interpreter
// lock, and after kLockWaitSeconds (the environment variable
// BABBLORY_LOCK_WAIT_SECONDS overrides it, for tests) OSError (EAGAIN) says
// that another window or copy is writing the file, naming it; the caller
// then changes nothing. A lock file that cannot be used raises OSError with
// the same words and the reason: a symbolic link (never followed, so no file
// is made at its target), a folder, a file of another user. One that cannot
// be made or opened for a reason that stops the write as well (a read-only
// file system, a missing right, a full disk) raises atomic_write_text's plain
// OSError naming the user file (and the lock file, when it is there but may
// not be written). A missing folder raises FileNotFoundError in
// os_error_message's words, naming the user file and the folder.
// FileLock(path, FileLock::kNoWait) does not wait at all, for a write nobody
// asked for (a window's size, a comment added at start): while another
// process holds the lock it takes nothing and held() is false, and the
// caller skips its write; a lock file that cannot be used raises as above.
constexpr double kLockWaitSeconds = 10.0;
class FileLock {
public:
    struct NoWait {};
    static constexpr NoWait kNoWait{};

    explicit FileLock(py::handle path);
    FileLock(py::handle path, py::handle window);
    FileLock(py::handle path, NoWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether this thread holds the lock (taken here, or already held).
    bool held() const { return held_; }

private:
    FileLock(py::handle path, py::handle window, bool wait);
    int fd_ = -1;
    bool held_ = false;
    std::string lock_path_;
};

// os.path.join(a, b) on this system (POSIX), in plain C++: an absolute `b`
// ("/...") replaces `a`; otherwise a "/" goes between them unless `a` is
// empty or already ends in one. Nothing is normalised ("a//" + "b" is "a//b").
std::string path_join(const std::string& a, const std::string& b);
// os.path.exists / os.fspath through the interpreter.
bool path_exists(py::handle path);
// os.path.lexists: also true for a link whose target is missing.
bool path_lexists(py::handle path);
std::string fspath(py::handle path);
// The path as a C++ reader opens it, or nothing when os.fspath() gives no
// text (bytes) or fails: the interpreter then opens it, and raises.
std::optional<std::string> text_fspath(py::handle path);

}  // namespace common
