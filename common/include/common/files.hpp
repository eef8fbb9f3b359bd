// User files: reading through Python's own open()/json (so newline handling,
// decoding errors and JSON parsing are exactly the interpreter's), and the one
// atomic rewrite every user file goes through.
#pragma once

#include "common/py.hpp"

#include <string>

namespace common {

// open(path, "r", encoding="utf-8").read() / .readlines(); raises what open() raises.
py::str read_text(py::handle path);
py::list read_lines(py::handle path);

// json.load of a UTF-8 file; raises what open()/json.load raise.
py::object json_load(py::handle path);
// json.dumps(obj, ensure_ascii=False, indent=2): the text json.dump writes.
py::str json_text(py::handle obj);

// Replaces the file at `path` with `text` (UTF-8, "\n" kept as is): the text
// goes to a temporary file in the same folder, is flushed to disk and renamed
// over the old file, so a crash never leaves a half-written file behind. The
// old file's permission bits are kept. Raises OSError (with the file name)
// and leaves the old file untouched when anything fails.
// A symbolic link is followed: its target is rewritten (the temporary file
// beside the target) and the link stays a link. A file the user did not give
// this program to rewrite is refused with OSError and left as it is: a link
// whose target is missing (ENOENT, "リンク先のファイルが見つかりません…"), a
// file with more than one hard link (EMLINK, "ハードリンクされたファイルは…")
// and a file this process may not write (EACCES, "書き込みが許可されていない…").
void atomic_write_text(py::handle path, py::handle text);
void atomic_write_text(const std::string& path, const std::string& text);

// atomic_write_text(path, json_text(obj)).
void json_save(py::handle path, py::handle obj);

// Keeps a copy of a user file that could not be read, before anything
// replaces it: copies it to "<path>.broken" (or "<path>.broken-2", -3, ... so
// an earlier copy is never overwritten) and returns the copy's path. Raises
// OSError when no copy can be made; the caller must then not replace the file.
std::string keep_copy_aside(py::handle path);

// An advisory lock between processes (and threads) on "<path>.lock", beside
// the user file: every read-change-write of a user file holds one from the
// read at write time to the rename, so two running copies of the application
// take turns and neither loses the other's change. Waits for the lock
// without holding the interpreter lock. Taken again for the same file by a
// thread that holds it, it does nothing (no deadlock). The lock file stays
// (removing it while another process waits on it would split the lock).
// Raises OSError when the lock file cannot be opened (a missing folder).
class FileLock {
public:
    explicit FileLock(py::handle path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
    std::string lock_path_;
};

// os.path.join / os.path.exists / os.fspath through the interpreter.
std::string path_join(const std::string& a, const std::string& b);
bool path_exists(py::handle path);
// os.path.lexists: also true for a link whose target is missing.
bool path_lexists(py::handle path);
std::string fspath(py::handle path);

}  // namespace common
