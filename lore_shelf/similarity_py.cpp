// LoreShelf.calculate_similarity and check_duplicate_and_similar, and the
// private submodule _similarity that hands the grouping core to tests and
// benchmarks. Texts are read from Python once, as code points, and compared
// in similarity.cpp without the interpreter lock.
#include "lore_shelf.hpp"
#include "similarity.hpp"

#include "common/library.hpp"

#include <vector>

namespace {

using similarity::TextBatch;

void append_str(TextBatch& batch, PyObject* s) {
    const auto n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(s));
    const void* data = PyUnicode_DATA(s);
    std::u32string& chars = batch.chars;
    const std::size_t at = chars.size();
    chars.resize(at + n);
    switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND:
            for (std::size_t i = 0; i < n; ++i) chars[at + i] = static_cast<const Py_UCS1*>(data)[i];
            break;
        case PyUnicode_2BYTE_KIND:
            for (std::size_t i = 0; i < n; ++i) chars[at + i] = static_cast<const Py_UCS2*>(data)[i];
            break;
        default:
            for (std::size_t i = 0; i < n; ++i) chars[at + i] = static_cast<const Py_UCS4*>(data)[i];
            break;
    }
    batch.end_text();
}

// How the measure sees a value handed to it as a text: a str is measured;
// None and any other false value count as empty (score 0.0); any other value
// has no length to measure, and comparing it with a non-empty text fails.
enum class TextKind { Text, Empty, Unmeasurable };

TextKind add_text(TextBatch& batch, py::handle obj) {
    if (PyUnicode_Check(obj.ptr())) {
        append_str(batch, obj.ptr());
        return PyUnicode_GET_LENGTH(obj.ptr()) ? TextKind::Text : TextKind::Empty;
    }
    batch.end_text();
    return obj.is_none() || !common::truthy(obj) ? TextKind::Empty : TextKind::Unmeasurable;
}

[[noreturn]] void raise_unmeasurable(py::handle obj) { common::raise_type_error("text", "str", obj); }

py::list as_list(py::handle seq) {
    // A list of our own: nothing can change it while the texts are read.
    PyObject* list = PySequence_List(seq.ptr());
    if (!list) throw py::error_already_set();
    return py::reinterpret_steal<py::list>(list);
}

double calculate_similarity(py::object /*self*/, py::object text1, py::object text2) {
    TextBatch pair;
    const TextKind k1 = add_text(pair, text1), k2 = add_text(pair, text2);
    if (k1 == TextKind::Empty || k2 == TextKind::Empty) return 0.0;
    if (k1 == TextKind::Unmeasurable) raise_unmeasurable(text1);
    if (k2 == TextKind::Unmeasurable) raise_unmeasurable(text2);
    if (pair[0].size() * pair[1].size() < (std::size_t{1} << 16)) return similarity::score(pair[0], pair[1]);
    py::gil_scoped_release nogil;
    return similarity::score(pair[0], pair[1]);
}

// The texts of the elements handed to check_duplicate_and_similar, in
// their order: an entry object's `text` (a missing key raises KeyError), any
// other element itself. A value that is no text (null, a number) counts as
// empty: it scores 0.0 against every word, so one odd entry never stops a
// check.
ShelfTexts texts_of(py::handle existing_data) {
    const py::list items = as_list(existing_data);
    const py::str key("text");
    ShelfTexts lib;
    const auto n = static_cast<std::size_t>(PyList_GET_SIZE(items.ptr()));
    lib.batch.offsets.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i));
        py::object text;
        if (PyDict_CheckExact(item)) {
            PyObject* value = PyDict_GetItemWithError(item, key.ptr());
            if (!value) {
                if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.ptr());
                throw py::error_already_set();
            }
            text = py::reinterpret_borrow<py::object>(value);
        } else if (PyDict_Check(item)) {
            PyObject* value = PyObject_GetItem(item, key.ptr());
            if (!value) throw py::error_already_set();
            text = py::reinterpret_steal<py::object>(value);
        } else {
            text = py::reinterpret_borrow<py::object>(item);
        }
        if (add_text(lib.batch, text) == TextKind::Text) lib.any_text = true;
    }
    return lib;
}

py::tuple verdicts(const ShelfTexts& lib, py::handle new_words) {
    const py::list words = as_list(new_words);
    const auto n = static_cast<std::size_t>(PyList_GET_SIZE(words.ptr()));
    TextBatch batch;
    std::vector<TextKind> kinds(n);
    for (std::size_t w = 0; w < n; ++w) kinds[w] = add_text(batch, words[w]);

    std::vector<similarity::WordVerdict> verdicts;
    {
        py::gil_scoped_release nogil;
        verdicts = similarity::check_words(batch, lib.batch);
    }

    // A new word without a length cannot be measured against a library text.
    for (std::size_t w = 0; w < n; ++w)
        if (kinds[w] == TextKind::Unmeasurable && lib.any_text) raise_unmeasurable(words[w]);

    py::list valid, duplicates, similar;
    for (std::size_t w = 0; w < n; ++w) {
        const similarity::WordVerdict& v = verdicts[w];
        switch (v.kind) {
            case similarity::WordVerdict::Duplicate: duplicates.append(words[w]); break;
            case similarity::WordVerdict::Similar:
                similar.append(py::make_tuple(words[w], common::from_u32(lib.batch[v.match]), v.score));
                break;
            default: valid.append(words[w]); break;
        }
    }
    return py::make_tuple(valid, duplicates, similar);
}

py::tuple check_duplicate_and_similar(py::object /*self*/, py::object new_words, py::object existing_data) {
    return verdicts(texts_of(existing_data), new_words);
}

TextBatch read_texts(py::handle texts) {
    const py::list items = as_list(texts);
    TextBatch batch;
    for (py::handle item : items) {
        if (!PyUnicode_Check(item.ptr())) common::raise_type_error("texts", "str", item);
        append_str(batch, item.ptr());
    }
    return batch;
}

}  // namespace

py::tuple check_words_in_library(py::handle new_words, const ShelfTexts& library) {
    return verdicts(library, new_words);
}

void define_similarity(py::module_& m, LoreShelfClass& cls) {
    cls.def("calculate_similarity", &calculate_similarity, py::arg("text1"), py::arg("text2"));
    cls.def("check_duplicate_and_similar", &check_duplicate_and_similar, py::arg("new_words"),
            py::arg("existing_data"));

    py::module_ core = m.def_submodule("_similarity", "The similarity core without a window.");
    // The thresholds, so tests build their cases on them, not on copies of
    // their values.
    core.attr("NEAR_MATCH") = similarity::kNearMatch;
    core.attr("CHECK_DEFAULT_PERCENT") = similarity::kCheckDefaultPercent;
    core.def(
        "distance",
        [](py::handle a, py::handle b) {
            const std::u32string ua = common::to_u32(a), ub = common::to_u32(b);
            py::gil_scoped_release nogil;
            return similarity::edit_distance(ua, ub);
        },
        py::arg("a"), py::arg("b"));
    core.def("max_distance", &similarity::max_distance, py::arg("max_len"), py::arg("threshold"));
    core.def(
        "groups",
        [](py::handle texts, double threshold) {
            const TextBatch batch = read_texts(texts);
            std::vector<std::vector<std::size_t>> groups;
            {
                py::gil_scoped_release nogil;
                groups = similarity::similar_groups(batch, threshold);
            }
            return groups;
        },
        py::arg("texts"), py::arg("threshold"));
}
