#include "common/files.hpp"

#include <Python.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace common {

namespace {
py::object open_utf8(py::handle path, const char* mode) {
    return py::module_::import("builtins").attr("open")(path, mode, py::arg("encoding") = "utf-8");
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
}  // namespace

py::str read_text(py::handle path) {
    return with_file(open_utf8(path, "r"), [](py::object f) { return f.attr("read")(); });
}

py::list read_lines(py::handle path) {
    return with_file(open_utf8(path, "r"), [](py::object f) { return f.attr("readlines")(); });
}

py::object json_load(py::handle path) {
    py::object json = py::module_::import("json");
    return with_file(open_utf8(path, "r"), [&](py::object f) { return json.attr("load")(f); });
}

py::str json_text(py::handle obj) {
    return py::module_::import("json").attr("dumps")(obj, py::arg("ensure_ascii") = false, py::arg("indent") = 2);
}

void atomic_write_text(py::handle path, py::handle text) {
    std::string p = fspath(path);
    std::string t = py::reinterpret_borrow<py::str>(text).cast<std::string>();
    atomic_write_text(p, t);
}

void atomic_write_text(const std::string& path, const std::string& text) {
    std::string dir = py::module_::import("os.path").attr("dirname")(path).cast<std::string>();
    std::string base = py::module_::import("os.path").attr("basename")(path).cast<std::string>();
    if (dir.empty()) dir = ".";
    std::string tmpl = dir + "/." + base + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) raise_os_error(errno, path);
    std::string tmp(name.data());
    auto fail = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        raise_os_error(err, path);
    };
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) fail(errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        raise_os_error(err, path);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        raise_os_error(err, path);
    }
}

void json_save(py::handle path, py::handle obj) { atomic_write_text(path, json_text(obj)); }

std::string path_join(const std::string& a, const std::string& b) {
    return py::module_::import("os.path").attr("join")(a, b).cast<std::string>();
}

bool path_exists(py::handle path) { return py::module_::import("os.path").attr("exists")(path).cast<bool>(); }

std::string fspath(py::handle path) { return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>(); }

}  // namespace common
