// Python-facing basics shared by every module: argument checks in the
// system's own wording, console output, Python's own int()/str.strip, the
// process-wide `random` module looked up at each call, and UTF-32 text.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace common {

// ---- argument checks --------------------------------------------------------

// Raises TypeError "Argument 'arg' has incorrect type (expected E, got T)".
[[noreturn]] void raise_type_error(const char* arg, const char* expected, py::handle got);

// An argument that must be exactly `str` (no subclass, no None).
py::str require_str(py::handle obj, const char* arg);

// An integer argument: ints pass, any other number goes through int()
// (truncating toward zero), anything else is refused with the type error.
py::int_ require_int(py::handle obj, const char* arg);
long long require_ll(py::handle obj, const char* arg);

// Raises ValueError with a message meant for the user (shown unchanged).
[[noreturn]] void raise_value_error(const std::string& message);

// ---- Python semantics ---------------------------------------------------------

// builtins.int(obj); raises whatever int() raises.
py::object py_int(py::handle obj);
// int(obj) or nothing when int() raises ValueError/TypeError/OverflowError.
std::optional<long long> try_int(py::handle obj);
// str.strip() without arguments.
py::str py_strip(py::handle s);
// bool(obj): Python's truth value; raises what __bool__/__len__ raise.
bool truthy(py::handle obj);
// builtins.str(obj) as UTF-8; characters UTF-8 cannot hold (lone
// surrogates, e.g. from undecodable file names) come out backslash-escaped,
// so an error text can always be shown or printed.
std::string to_str(py::handle obj);
// print(*args) through the interpreter's print, so output lands on sys.stdout.
void console(const std::string& line);

// Raises an OSError in this program's own words, OSError(err, message,
// filename) (so PermissionError for EACCES, ...): str() of it is Python's
// "[Errno n] message: 'filename'", while error_text gives `message` alone,
// which must name the file itself.
[[noreturn]] void raise_own_os_error(int err, const std::string& message, const std::string& filename);
// The text of a raised error as a message box or console line shows it:
// str(error), except for an OSError of raise_own_os_error: its message
// alone (no errno, no file name repeated after it).
std::string error_text(py::handle error);

// Runs fn() and returns the text of the error it raised (error_text of an
// exception of Python's Exception family, or one of pybind11's C++
// exceptions for Python errors); nothing when fn() succeeded. Errors outside
// Exception pass through.
template <class F>
std::optional<std::string> error_text_of(F&& fn) {
    try {
        fn();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return error_text(e.value());
    } catch (py::builtin_exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// ---- random, looked up at every call so tests can replace the functions -------
namespace rnd {
py::module_ module();
long long randint(long long a, long long b);
double random();
double uniform(double a, double b);
py::object choice(py::handle seq);
py::list choices(py::handle population, py::handle weights, long long k = 1);
void shuffle(py::handle list);
py::list sample(py::handle population, long long k);
}  // namespace rnd

// Probability test: randint(1, 100) <= p, always drawing.
bool chance(long long percent);

// ---- text -------------------------------------------------------------------------
// The five name tags that lines and input may contain, in the order every
// window lists them (insert buttons, fixed replacement rules, bulk replacement).
inline constexpr const char* kNameTags[] = {"＃主人公A＃", "＃主人公B＃", "＃副主人公＃", "＃性器名A＃", "＃性器名B＃"};

// Python strings are sequences of code points; work on them as UTF-32.
std::u32string to_u32(py::handle s);
py::str from_u32(std::u32string_view s);
py::str from_u32(char32_t c);
std::string utf8(const std::u32string& s);
std::u32string u32(const std::string& utf8);
// The code points of UTF-8 as the JSON reader keeps it (a lone surrogate in
// its three-byte form), decoded here without the interpreter; append_utf8
// adds them to the end of `out`.
std::u32string utf8_to_u32(std::string_view utf8);
void append_utf8(std::u32string& out, std::string_view utf8);

// A text as Tk can show it: a lone surrogate (which a library written by
// another program may hold through a "\ud800" escape) becomes U+FFFD. The
// str form returns `text` itself when it holds none.
std::u32string displayable(std::u32string text);
py::str displayable(const py::str& text);

}  // namespace common
