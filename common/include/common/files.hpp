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
void atomic_write_text(py::handle path, py::handle text);
void atomic_write_text(const std::string& path, const std::string& text);

// atomic_write_text(path, json_text(obj)).
void json_save(py::handle path, py::handle obj);

// Keeps a copy of a user file that could not be read, before anything
// replaces it: copies it to "<path>.broken" (or "<path>.broken-2", -3, ... so
// an earlier copy is never overwritten) and returns the copy's path. Raises
// OSError when no copy can be made; the caller must then not replace the file.
std::string keep_copy_aside(py::handle path);

// os.path.join / os.path.exists / os.fspath through the interpreter.
std::string path_join(const std::string& a, const std::string& b);
bool path_exists(py::handle path);
std::string fspath(py::handle path);

}  // namespace common
