// The placeholder notation: "＄" (initial), "＄＄" (vowel), "＄？" (contains)
// and "＄？？" (any line), with a minimum star "◇N" and one repeat suffix.
#include "core.hpp"

#include <Python.h>

#include <cmath>
#include <functional>

namespace engine {

namespace {

enum class Kind { NotPlaceholder, AnyLine, Vowel, Contains, Initial };

Kind kind_of(const std::u32string& body) {
    if (body.empty()) return Kind::AnyLine;
    if (starts_with(body, U"＄＄")) return Kind::Vowel;
    if (starts_with(body, U"＄？？")) return Kind::AnyLine;
    if (starts_with(body, U"＄？")) return Kind::Contains;
    if (starts_with(body, U"＄")) return Kind::Initial;
    return Kind::NotPlaceholder;
}

// The entry keys a pick looks at, as interned strings made once and kept for
// the life of the process.
enum class Key { Text, Star, Vowel, Initial };

PyObject* key(Key k) {
    static PyObject* const names[] = {PyUnicode_InternFromString("text"), PyUnicode_InternFromString("star"),
                                      PyUnicode_InternFromString("vowel"), PyUnicode_InternFromString("initial")};
    return names[static_cast<int>(k)];
}

// dict.get(key), or a null object when the key is missing. The value is
// held: a comparison made afterwards may run code that takes it out of the
// dictionary.
py::object dict_get(PyObject* d, Key k) {
    PyObject* v = PyDict_GetItemWithError(d, key(k));
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return py::reinterpret_borrow<py::object>(v);
}

PyObject* three() {
    static PyObject* v = PyLong_FromLong(3);
    return v;
}

bool equals(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return PyUnicode_Compare(a, b) == 0;
    int r = PyObject_RichCompareBool(a, b, Py_EQ);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

// The star filter: star < min_star means the element is skipped.
struct MinStar {
    py::object obj;
    bool small = false;
    long long value = 0;
    explicit MinStar(py::handle m) : obj(py::reinterpret_borrow<py::object>(m)) {
        if (PyLong_CheckExact(m.ptr())) {
            int overflow = 0;
            value = PyLong_AsLongLongAndOverflow(m.ptr(), &overflow);
            small = overflow == 0 && !(value == -1 && PyErr_Occurred());
            PyErr_Clear();
        }
    }
    bool below(long long star) const {
        if (small) return star < value;
        py::object s = py::reinterpret_steal<py::object>(PyLong_FromLongLong(star));
        return below(s.ptr());
    }
    bool below(PyObject* star) const {
        if (small && PyLong_CheckExact(star)) {
            int overflow = 0;
            long long s = PyLong_AsLongLongAndOverflow(star, &overflow);
            if (overflow == 0 && !(s == -1 && PyErr_Occurred())) return s < value;
            PyErr_Clear();
        }
        int r = PyObject_RichCompareBool(star, obj.ptr(), Py_LT);
        if (r < 0) throw py::error_already_set();
        return r == 1;
    }
};

}  // namespace

// The texts of the candidate entries read straight from the file, as the
// sequence random.choices draws from: it asks for the length and for the
// one item drawn, so a string is made for that item only, not for each of
// the (up to a million) candidates.
struct EntryTexts {
    std::shared_ptr<const Entries> entries;
    std::vector<size_t> picks;  // positions in entries->list

    py::str at(Py_ssize_t i) const {
        const Py_ssize_t n = static_cast<Py_ssize_t>(picks.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) throw py::index_error("list index out of range");
        return common::from_u32(entries->view(entries->list[picks[static_cast<size_t>(i)]].text));
    }
};

namespace {

// The candidates of one placeholder pick (the same for every pick of a word).
struct Candidates {
    bool placeholder = true;  // false: the word is its own result
    bool none = false;        // the placeholder can pick nothing
    py::object words = py::list();  // a list, or EntryTexts for entries read from the file
    py::list weights;
    // The first candidate whose text is empty (position from 1; 0: none).
    size_t empty_text_position = 0;
    py::object empty_text_element;
};

// Each element of the library with its position, counted from 1.
void for_each_element(const Library& lib, const std::function<void(size_t, PyObject*)>& fn) {
    PyObject* seq = lib.items.ptr();
    if (PyList_Check(seq)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(seq); ++i) {
            py::object item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(seq, i));
            fn(static_cast<size_t>(i) + 1, item.ptr());
        }
        return;
    }
    size_t position = 0;
    for (py::handle item : lib.items) fn(++position, item.ptr());
}

// The running total of the candidates' weights. A number the draw cannot
// weigh with (NaN, an infinity, a total past what a float holds) is refused
// here, naming its entry, rather than failing in random.choices with a
// message that names nothing. Stars of other types are left to the draw.
struct WeightTotal {
    double total = 0;
    void add(size_t position, PyObject* element, PyObject* star) {
        if (!PyFloat_Check(star) && !PyLong_Check(star)) return;
        double w = PyFloat_AsDouble(star);
        if (w == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
            PyErr_Clear();
            w = HUGE_VAL;
        }
        if (std::isnan(w) || (std::isinf(w) && PyFloat_Check(star)))
            raise_entry_error(position, element, "の☆（" + json_head(star) + "）が有限の数ではありません");
        total += w;
        if (!std::isfinite(total))
            raise_entry_error(position, element, "の☆（" + json_head(star) + "）が大きすぎます");
    }
};

Candidates gather(const std::u32string& body, const Library& lib, const MinStar& min_star) {
    Candidates c;
    Kind kind = kind_of(body);
    if (kind == Kind::NotPlaceholder) {
        c.placeholder = false;
        return c;
    }
    py::object target;
    std::u32string norm_target;
    switch (kind) {
        case Kind::Vowel: {
            if (body.size() <= 2) { c.none = true; return c; }
            target = info_item(initial_info(common::from_u32(body.substr(2))), "initial_vowel");
            if (!common::truthy(target)) { c.none = true; return c; }
            break;
        }
        case Kind::Contains:
            if (body.size() <= 2) { c.none = true; return c; }
            norm_target = normalize_for_search(body.substr(2));
            break;
        case Kind::Initial:
            if (body.size() <= 1) { c.none = true; return c; }
            target = common::from_u32(body.substr(1));
            break;
        default:
            break;
    }
    // Only now is the library needed: a library that could not be read is
    // reported here rather than taken for one without a matching line.
    lib.require_readable();
    auto add = [&](size_t position, PyObject* element, PyObject* pick, PyObject* star) {
        if (PyList_Append(c.words.ptr(), pick) < 0 || PyList_Append(c.weights.ptr(), star) < 0)
            throw py::error_already_set();
        if (!c.empty_text_position && PyUnicode_GET_LENGTH(pick) == 0) {
            c.empty_text_position = position;
            c.empty_text_element = py::reinterpret_borrow<py::object>(element);
        }
    };

    if (lib.entries) {
        // Entries read straight from the file: every text is a string and
        // every star a plain integer.
        const Entries& all = *lib.entries;
        EntryTexts texts{lib.entries, {}};
        std::u32string target_text;
        bool target_is_text = target && PyUnicode_Check(target.ptr());
        if (target_is_text) target_text = common::to_u32(target);
        auto same = [&](const Span& v) { return target_is_text && v.set && all.view(v) == target_text; };
        for (size_t i = 0; i < all.list.size(); ++i) {
            const Entry& e = all.list[i];
            if (min_star.below(e.star)) continue;
            bool match = false;
            py::object text;
            if (e.bare && (kind == Kind::Vowel || kind == Kind::Initial)) {
                text = common::from_u32(all.view(e.text));
                const char* field = kind == Kind::Vowel ? "initial_vowel" : "initial_yomi_hira";
                match = equals(info_item(initial_info(text), field).ptr(), target.ptr());
            } else {
                switch (kind) {
                    case Kind::AnyLine: match = true; break;
                    case Kind::Vowel: match = same(e.vowel); break;
                    case Kind::Initial: match = same(e.initial); break;
                    case Kind::Contains:
                        match = normalize_for_search(all.view(e.text)).find(norm_target) != std::u32string::npos;
                        break;
                    default: break;
                }
            }
            if (!match) continue;
            py::object star = py::reinterpret_steal<py::object>(PyLong_FromLongLong(e.star));
            if (!star || PyList_Append(c.weights.ptr(), star.ptr()) < 0) throw py::error_already_set();
            texts.picks.push_back(i);
            if (!c.empty_text_position && e.text.len == 0) {
                c.empty_text_position = i + 1;
                c.empty_text_element = py::str("");
            }
        }
        c.words = py::cast(std::move(texts));
    } else {
        // Elements from the interpreter, however odd. An element that passes
        // the star filter but cannot be used (no text, a text or element that
        // is no string, a star that is no number) is a user error naming it,
        // also for the any-line pick, whose words must be texts.
        WeightTotal weights;
        for_each_element(lib, [&](size_t position, PyObject* e) {
            bool is_entry = PyDict_Check(e);
            py::object star = is_entry ? dict_get(e, Key::Star) : py::object();
            if (!star) star = py::reinterpret_borrow<py::object>(three());
            bool below;
            try {
                below = min_star.below(star.ptr());
            } catch (py::error_already_set& err) {
                if (!err.matches(PyExc_TypeError)) throw;
                raise_entry_error(position, e, "の☆（" + json_head(star) + "）が数値ではありません");
            }
            if (below) return;
            if (!is_entry && !PyUnicode_Check(e))
                raise_entry_error(position, e, "は文字列でもオブジェクトでもありません");
            py::object text = is_entry ? dict_get(e, Key::Text) : py::reinterpret_borrow<py::object>(e);
            auto require_text = [&]() {
                if (!text) raise_entry_error(position, e, "にテキスト（text）がありません");
                if (!PyUnicode_Check(text.ptr()))
                    raise_entry_error(position, e, "のテキスト（" + json_head(text) + "）が文字列ではありません");
            };
            bool match = false;
            switch (kind) {
                case Kind::AnyLine: match = true; break;
                case Kind::Vowel:
                case Kind::Initial: {
                    if (is_entry) {
                        py::object v = dict_get(e, kind == Kind::Vowel ? Key::Vowel : Key::Initial);
                        match = equals(v ? v.ptr() : Py_None, target.ptr());
                    } else {
                        const char* field = kind == Kind::Vowel ? "initial_vowel" : "initial_yomi_hira";
                        match = equals(info_item(initial_info(e), field).ptr(), target.ptr());
                    }
                    break;
                }
                case Kind::Contains:
                    // A missing text is searched as "".
                    if (!text) {
                        match = norm_target.empty();
                        break;
                    }
                    require_text();
                    match = normalize_for_search(common::to_u32(text)).find(norm_target) != std::u32string::npos;
                    break;
                default: break;
            }
            if (!match) return;
            require_text();
            weights.add(position, e, star.ptr());
            add(position, e, text.ptr(), star.ptr());
        });
    }
    if (py::len(c.weights) == 0) c.none = true;
    return c;
}

// One star-weighted draw among the candidates.
py::object draw(const Candidates& c) {
    py::list picked = common::rnd::choices(c.words, c.weights, 1);
    return picked[0];
}

// The value of a run of decimal digits, held at limit + 1 once it passes it.
long long digits_value(const std::u32string& s, size_t from, size_t to, long long limit) {
    long long v = 0;
    for (size_t i = from; i < to; ++i) {
        v = v * 10 + Py_UNICODE_TODECIMAL(static_cast<Py_UCS4>(s[i]));
        if (v > limit) return limit + 1;
    }
    return v;
}

bool is_digit(char32_t c) { return Py_UNICODE_ISDECIMAL(static_cast<Py_UCS4>(c)); }

// End of the part a "$"-anchored pattern must end at: the word's end, or just
// before one line feed that ends the word.
size_t anchor_end(const std::u32string& w) { return (!w.empty() && w.back() == U'\n') ? w.size() - 1 : w.size(); }

// Matches open + digits + close at the end of `w` (Python's "$"). Gives the
// start of the match and the digits' range.
bool match_suffix(const std::u32string& w, const std::u32string& open, const std::u32string& close, size_t& start,
                  size_t& dfrom, size_t& dto) {
    size_t end = anchor_end(w);
    if (end < open.size() + close.size() + 1) return false;
    if (w.compare(end - close.size(), close.size(), close) != 0) return false;
    dto = end - close.size();
    size_t i = dto;
    while (i > 0 && is_digit(w[i - 1])) --i;
    if (i == dto) return false;
    if (i < open.size() || w.compare(i - open.size(), open.size(), open) != 0) return false;
    dfrom = i;
    start = i - open.size();
    return true;
}

}  // namespace

py::object resolve_placeholder_once(py::str word, const Library& lib, py::handle min_star) {
    Candidates c = gather(common::to_u32(word), lib, MinStar(min_star));
    if (!c.placeholder) return std::move(word);
    if (c.none) return py::none();
    return draw(c);
}

Resolved process_placeholder(py::str word, const Library& lib) {
    std::u32string w = common::to_u32(word);
    long long repeat_count = 1, concat_count = 1, multi_repeat_count = 1, multi_concat_count = 1;

    struct Suffix {
        const char32_t* open;
        const char32_t* close;
        long long* count;
    };
    const Suffix suffixes[] = {{U"〔〔", U"〕〕", &multi_concat_count},
                               {U"〔", U"〕", &multi_repeat_count},
                               {U"｛｛", U"｝｝", &concat_count},
                               {U"｛", U"｝", &repeat_count}};
    for (const Suffix& s : suffixes) {
        size_t start, dfrom, dto;
        if (!match_suffix(w, s.open, s.close, start, dfrom, dto)) continue;
        long long n = digits_value(w, dfrom, dto, kMaxRepeatCount);
        if (n > kMaxRepeatCount) {
            py::object message = py::str("繰り返し回数が多すぎます（" + std::to_string(kMaxRepeatCount) + "回まで）: ") +
                                 py::object(word);
            PyErr_SetObject(PyExc_ValueError, message.ptr());
            throw py::error_already_set();
        }
        *s.count = n;
        w.resize(start);
        break;
    }

    long long min_star = 1;
    size_t end = anchor_end(w);
    if (end >= 2 && w[end - 2] == U'◇' && is_digit(w[end - 1])) {
        min_star = Py_UNICODE_TODECIMAL(static_cast<Py_UCS4>(w[end - 1]));
        w.resize(end - 2);
    }

    py::str body = common::from_u32(w);
    py::int_ min_star_obj(min_star);
    Candidates c = gather(w, lib, MinStar(min_star_obj));
    auto pick = [&]() -> py::object { return c.placeholder ? draw(c) : py::object(body); };

    // A pick that yields None counts as a pick that found nothing: the word
    // becomes "" and no further pick is made.
    Resolved out;
    out.empty_text_position = c.empty_text_position;
    out.empty_text_element = c.empty_text_element;
    auto nothing = [&out]() -> Resolved& {
        out.is_list = false;
        out.words.assign(1, py::str(""));
        return out;
    };
    if (!c.placeholder || !c.none) {
        if (multi_repeat_count > 1) {
            out.is_list = true;
            for (long long i = 0; i < multi_repeat_count; ++i) {
                py::object result = pick();
                if (result.is_none()) return nothing();
                out.words.push_back(std::move(result));
            }
            return out;
        }
        if (multi_concat_count > 1) {
            py::list parts;
            for (long long i = 0; i < multi_concat_count; ++i) {
                py::object result = pick();
                if (result.is_none()) return nothing();
                parts.append(result);
            }
            out.words.push_back(py::str("").attr("join")(parts));
            return out;
        }
        py::object result = pick();
        if (result.is_none()) return nothing();
        if (concat_count > 1) {
            out.words.push_back(result * py::int_(concat_count));
        } else if (repeat_count > 1) {
            out.is_list = true;
            out.words.assign(static_cast<size_t>(repeat_count), result);
        } else {
            out.words.push_back(result);
        }
        return out;
    }
    return nothing();
}

}  // namespace engine

void def_resolve_placeholder_once(MillClass& cls) {
    cls.def(
        "_resolve_placeholder_once",
        [](const PhraseMill&, py::object word, py::object saved_words, py::object min_star) {
            return engine::resolve_placeholder_once(common::require_str(word, "word"), engine::Library{saved_words, nullptr},
                                                    min_star);
        },
        py::arg("word"), py::arg("saved_words"), py::arg("min_star") = 1,
        "One star-weighted pick for a placeholder body; the word itself when it is no placeholder; None when "
        "nothing can be picked.");
}

void def_entry_texts(py::module_& m) {
    py::class_<engine::EntryTexts>(m, "_EntryTexts", "The texts of a pick's candidate entries, made when asked for.")
        .def("__len__", [](const engine::EntryTexts& t) { return t.picks.size(); })
        .def("__getitem__", &engine::EntryTexts::at, py::arg("index"))
        .def("__iter__", [](const engine::EntryTexts& t) {
            py::list all;
            for (size_t i = 0; i < t.picks.size(); ++i) all.append(t.at(static_cast<Py_ssize_t>(i)));
            return py::iter(all);
        });
}

void def_process_placeholder(MillClass& cls) {
    cls.def(
        "process_placeholder",
        [](const PhraseMill&, py::object word, py::object saved_words) -> py::object {
            engine::Resolved r =
                engine::process_placeholder(common::require_str(word, "word"), engine::Library{saved_words, nullptr});
            if (!r.is_list) return r.words.front();
            py::list out;
            for (auto& w : r.words) out.append(w);
            return out;
        },
        py::arg("word"), py::arg("saved_words"),
        "A notated word resolved: a string, or a list of strings for 〔N〕 and ｛N｝; \"\" when nothing was found.");
}
