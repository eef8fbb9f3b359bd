// Module _babblory_common_hooks: the test bindings of the shared layer, in
// one private module of their own, so no product module carries them (the
// files of this folder are linked into this module alone). Each part of
// common/ that tests reach directly has a submodule here:
//   window_kit  the window skeleton's worked example, the busy cursor and
//               the screen fitting (common/tk.hpp, common/row_list.hpp)
//   json        the plain JSON writer and parser (common/json.hpp)
//   library     the library reader and writer (common/library.hpp)
//   settings    the main window's settings registry (common/settings.hpp)
//   files       the path helpers and the file lock (common/files.hpp)
//   input_box   the click insertion rule of the library windows
//               (common/input_box.hpp)
// The application never imports it, and its install leaves it out: the
// module is built by developer builds and installed only into the install
// the tests and benchmarks run on (BABBLORY_TEST_MODULES, CMakeLists.txt).
#include "hooks.hpp"

#include "common/files.hpp"
#include "common/input_box.hpp"

#include <optional>

using namespace pybind11::literals;

PYBIND11_MODULE(_babblory_common_hooks, m) {
    m.doc() = "Test bindings of the shared layer";
    common::hooks::define_window_kit(m);
    common::hooks::define_json(m);
    common::hooks::define_library(m);
    common::hooks::define_settings(m);

    py::module_ files = m.def_submodule("files", "File helpers, for tests");
    files.def("path_join", &common::path_join, "a"_a, "b"_a);
    // fn(held) while a FileLock on `path` (waiting, or kNoWait) is in scope;
    // returns what fn returns, the lock let go after it.
    files.def("hold_lock", [](py::object path, py::object fn, bool wait) {
        std::optional<common::FileLock> lock;
        if (wait) lock.emplace(path);
        else lock.emplace(path, common::FileLock::kNoWait);
        return fn(lock->held());
    }, "path"_a, "fn"_a, "wait"_a = true);

    py::module_ box = m.def_submodule("input_box", "The click insertion rule, for tests");
    box.def("insertion", [](py::str content, py::str line, bool trailing_space) {
        return common::from_u32(common::input_box::insertion(common::to_u32(content), common::to_u32(line), trailing_space));
    }, "content"_a, "line"_a, "trailing_space"_a);
}
