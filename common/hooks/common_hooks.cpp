// Module _babblory_common_hooks: the test bindings of the shared layer, in
// one private module of their own, so no product module carries them. Each
// part of common/ that tests reach directly has a submodule here:
//   window_kit  the window skeleton's worked example, the busy cursor and
//               the screen fitting (common/tk.hpp, common/row_list.hpp)
//   json        the plain JSON writer and parser (common/json.hpp)
//   library     the library reader and writer (common/library.hpp)
//   files       the path helpers (common/files.hpp)
//   input_box   the click insertion rule of the library windows
//               (common/input_box.hpp)
// The module is built and installed beside the others; the application
// never imports it.
#include "common/files.hpp"
#include "common/input_box.hpp"
#include "common/json.hpp"
#include "common/library.hpp"
#include "common/tk.hpp"

using namespace pybind11::literals;

PYBIND11_MODULE(_babblory_common_hooks, m) {
    m.doc() = "Test bindings of the shared layer";
    common::tk::define_test_module(m);
    common::json::define_test_module(m);
    common::library::define_test_module(m);
    common::define_files_test_module(m);

    py::module_ box = m.def_submodule("input_box", "The click insertion rule, for tests");
    box.def("insertion", [](py::str content, py::str line, bool trailing_space) {
        return common::from_u32(common::input_box::insertion(common::to_u32(content), common::to_u32(line), trailing_space));
    }, "content"_a, "line"_a, "trailing_space"_a);
}
