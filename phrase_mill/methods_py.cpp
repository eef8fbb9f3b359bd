// The Python bindings of the engine methods that take the generation's
// settings as keyword arguments: the word transforms (voiced marks,
// character type, trailing vowels, first-kana repetition, mid-word
// insertion) and generate_babblory. Each converts its arguments as the
// method documents (TypeError naming the parameter for a wrong type) and
// calls the plain C++ core in transforms_*.cpp or pipeline.cpp. Keeping them
// in this one file keeps each transform's keywords spelled in one place of
// the engine; the method names and keywords are the engine's API.
// generate_babblory's parameters are the settings registry's engine
// arguments (common/settings.hpp): a setting added there is an argument of
// the engine, converted as its row says, with no change here.
#include "pipeline.hpp"
#include "transforms_util.hpp"

#include <pybind11/eval.h>

#include <cstddef>
#include <string>
#include <vector>

using transforms::util::flag_arg;
using transforms::util::int_arg;
using transforms::util::percent_arg;
using transforms::util::text_arg;
using transforms::util::text_or_none_arg;
using transforms::util::text_result;

namespace {

// Each item of an iterable as a text parameter named `name`.
std::vector<std::u32string> text_list_arg(py::handle obj, const char* name) {
    std::vector<std::u32string> out;
    // An object that cannot be iterated raises TypeError from py::iter before an item is read. A
    // plain string is iterable too, so "ab" is taken as the two items "a" and "b". A wrong item is
    // reported under the parameter's name, without its position.
    for (py::handle item : py::iter(obj)) out.push_back(text_arg(item, name));
    return out;
}

// The texts as a list of Python strings.
py::list to_py_list(const std::vector<std::u32string>& items) {
    py::list out;
    for (const auto& s : items) out.append(common::from_u32(s));
    return out;
}

// The details record of add_vowel_suffix as the dict return_details gives.
py::dict details_dict(const transforms::VowelDetails& d) {
    // The keys are what a Python caller reads, so a renamed field of VowelDetails must keep its
    // key here. vowel_chars is one string in this record, while _build_vowel_chars hands out a
    // list.
    py::dict out;
    out["working_text"] = common::from_u32(d.working_text);
    out["suffix"] = common::from_u32(d.suffix);
    out["vowel"] = common::from_u32(d.vowel);
    out["vowel_chars"] = common::from_u32(d.vowel_chars);
    out["added_count"] = py::int_(d.added_count);
    return out;
}

}  // namespace

// ---- voiced marks ----------------------------------------------------------------------
void def_remove_predakuten(MillClass& cls) {
    // The parameters are plain py::object, which pybind11 accepts for whatever is passed, so the
    // conversion happens inside the lambda and its error can name the parameter. Typed parameters
    // would fail earlier, with pybind11's general message about incompatible arguments.
    cls.def(
        "remove_predakuten",
        [](PhraseMill&, py::object text, py::object probability, py::object mode, py::object dakuten_type) {
            // Converted one statement at a time, in keyword order: with two wrong arguments the
            // error names the first of them.
            std::u32string t = text_arg(text, "text");
            long long p = percent_arg(probability, "probability");
            std::u32string m = text_arg(mode, "mode");
            std::u32string type = text_arg(dakuten_type, "dakuten_type");
            // text_result takes the caller's own object, its conversion and the new text. The
            // first two must come from the same argument.
            return text_result(text, t, transforms::remove_predakuten(t, p, m, type));
        },
        py::arg("text"), py::arg("probability"), py::arg("mode"), py::arg("dakuten_type") = "両方");
}

// The keyword here is dakuten_probability, not probability as in remove_predakuten, and
// dakuten_type has a different default. The two bindings cannot share one signature.
void def_add_dakuten(MillClass& cls) {
    cls.def(
        "add_dakuten",
        [](PhraseMill&, py::object text, py::object dakuten_probability, py::object dakuten_type) {
            std::u32string t = text_arg(text, "text");
            long long p = percent_arg(dakuten_probability, "dakuten_probability");
            std::u32string type = text_arg(dakuten_type, "dakuten_type");
            return text_result(text, t, transforms::add_dakuten(t, p, type));
        },
        py::arg("text"), py::arg("dakuten_probability"), py::arg("dakuten_type") = "偽濁点を含む");
}

// ---- character type --------------------------------------------------------------------
void def_convert_char_type(MillClass& cls) {
    cls.def(
        "convert_char_type",
        [](PhraseMill&, py::object text, py::object char_type, py::object random_mode,
           py::object char_random_probability) {
            // The core takes type and mode next to each other, both as strings, so swapping them
            // would still compile. The generation passes "complete", "word" or "none" as the mode;
            // a Python caller who leaves random_mode out gets "complete".
            std::u32string t = text_arg(text, "text");
            std::u32string type = text_arg(char_type, "char_type");
            std::u32string mode = text_arg(random_mode, "random_mode");
            long long p = percent_arg(char_random_probability, "char_random_probability");
            return text_result(text, t, transforms::convert_char_type(t, type, mode, p));
        },
        py::arg("text"), py::arg("char_type"), py::arg("random_mode") = "complete",
        py::arg("char_random_probability") = 50);
}

// ---- trailing vowels -------------------------------------------------------------------
void def_extract_vowel_target(MillClass& cls) {
    cls.def(
        "_extract_vowel_target",
        [](PhraseMill&, py::object text, py::object skip_non_kana, py::object skip_tsu_tail,
           py::object hint_vowel) {
            std::u32string t = text_arg(text, "text");
            bool skip_nk = flag_arg(skip_non_kana);
            bool skip_tsu = flag_arg(skip_tsu_tail);
            std::u32string hint = text_or_none_arg(hint_vowel, "hint_vowel");
            // The hint goes in as given and comes back as effective_hint, the third item of the
            // result. Callers unpack the tuple by position: working text, suffix, hint.
            transforms::VowelTarget v = transforms::extract_vowel_target(t, skip_nk, skip_tsu, hint);
            return py::make_tuple(common::from_u32(v.working_text), common::from_u32(v.suffix),
                                  common::from_u32(v.effective_hint));
        },
        py::arg("text"), py::arg("skip_non_kana") = false, py::arg("skip_tsu_tail") = false,
        py::arg("hint_vowel") = "");
}

void def_build_vowel_chars(MillClass& cls) {
    cls.def(
        "_build_vowel_chars",
        [](PhraseMill&, py::object vowel, py::object vowel_count, py::object vowel_char_type,
           py::object small_probability, py::object vowel_random_probability, py::object working_text) {
            // The six arguments have no defaults and reach the core in the order of their
            // keywords. small and rnd are both long long, so exchanging them would compile without
            // a warning and mix up the two probabilities.
            std::u32string v = text_or_none_arg(vowel, "vowel");
            long long count = int_arg(vowel_count, "vowel_count");
            std::u32string type = text_arg(vowel_char_type, "vowel_char_type");
            long long small = percent_arg(small_probability, "small_probability");
            long long rnd = percent_arg(vowel_random_probability, "vowel_random_probability");
            std::u32string work = text_arg(working_text, "working_text");
            // The characters stay separate items of a list, the form _append_tsu_if_needed takes
            // back as vowel_chars.
            return to_py_list(transforms::build_vowel_chars(v, count, type, small, rnd, work));
        },
        py::arg("vowel"), py::arg("vowel_count"), py::arg("vowel_char_type"), py::arg("small_probability"),
        py::arg("vowel_random_probability"), py::arg("working_text"));
}

void def_append_tsu_if_needed(MillClass& cls) {
    cls.def(
        "_append_tsu_if_needed",
        [](PhraseMill&, py::object result_text, py::object working_text, py::object vowel_chars,
           py::object suffix, py::object tsu_add_probability) {
            std::u32string res = text_arg(result_text, "result_text");
            std::u32string work = text_arg(working_text, "working_text");
            std::vector<std::u32string> chars = text_list_arg(vowel_chars, "vowel_chars");
            std::u32string suf = text_arg(suffix, "suffix");
            long long p = percent_arg(tsu_add_probability, "tsu_add_probability");
            // The text being extended is result_text, so that is the object paired with res here;
            // working_text and suffix are further inputs of the core function.
            return text_result(result_text, res, transforms::append_tsu_if_needed(res, work, chars, suf, p));
        },
        py::arg("result_text"), py::arg("working_text"), py::arg("vowel_chars"), py::arg("suffix"),
        py::arg("tsu_add_probability"));
}

void def_add_vowel_suffix(MillClass& cls) {
    cls.def(
        "add_vowel_suffix",
        [](PhraseMill& self, py::object text, py::object vowel_min, py::object vowel_max,
           py::object vowel_char_type, py::object small_probability, py::object skip_non_kana,
           py::object replace_char, py::object replace_probability, py::object tsu_add_probability,
           py::object hint_vowel, py::object vowel_random_probability, py::object skip_tsu_tail,
           py::object return_details) -> py::object {
            // Every argument is converted before the transform is called, so a wrong type raises
            // before the transform has done anything.
            std::u32string t = text_arg(text, "text");
            long long vmin = int_arg(vowel_min, "vowel_min");
            long long vmax = int_arg(vowel_max, "vowel_max");
            std::u32string type = text_arg(vowel_char_type, "vowel_char_type");
            // The arguments with defaults travel in this struct by field name, the required ones
            // as positional parameters of the core. A new optional keyword needs a field, a
            // conversion here and a py::arg at the matching place in the list below.
            transforms::VowelSuffixOptions o;
            o.small_probability = percent_arg(small_probability, "small_probability");
            o.skip_non_kana = flag_arg(skip_non_kana);
            o.replace_char = text_or_none_arg(replace_char, "replace_char");
            o.replace_probability = percent_arg(replace_probability, "replace_probability");
            o.tsu_add_probability = percent_arg(tsu_add_probability, "tsu_add_probability");
            o.hint_vowel = text_or_none_arg(hint_vowel, "hint_vowel");
            o.vowel_random_probability = percent_arg(vowel_random_probability, "vowel_random_probability");
            o.skip_tsu_tail = flag_arg(skip_tsu_tail);
            bool details = flag_arg(return_details);

            // Unlike the other transforms bound in this group, this one is also given the engine
            // object itself.
            transforms::VowelSuffixResult r = transforms::add_vowel_suffix(self, t, vmin, vmax, type, o);
            py::object word = text_result(text, t, r.text);
            // The shape of the result depends on return_details: the bare text without it, the
            // pair (text, dict) with it. That is why the lambda declares py::object as its return
            // type, since the two returns have different C++ types.
            if (!details) return word;
            return py::make_tuple(word, details_dict(r.details));
        },
        py::arg("text"), py::arg("vowel_min"), py::arg("vowel_max"), py::arg("vowel_char_type"),
        py::arg("small_probability") = 0, py::arg("skip_non_kana") = false, py::arg("replace_char") = "",
        py::arg("replace_probability") = 0, py::arg("tsu_add_probability") = 0, py::arg("hint_vowel") = "",
        py::arg("vowel_random_probability") = 50, py::arg("skip_tsu_tail") = false,
        py::arg("return_details") = false);
}

// ---- pipeline pieces -------------------------------------------------------------------
void def_apply_first_char_repeat(MillClass& cls) {
    cls.def(
        "apply_first_char_repeat",
        [](const PhraseMill&, py::object word, py::object repeat_probability, py::object repeat_separator) {
            // The engine parameter is unnamed because the core function works from the word alone;
            // it is there so that this can be bound as a method. The result is converted to a new
            // Python string even when the word comes back unchanged.
            return common::from_u32(engine::apply_first_char_repeat(
                text_arg(word, "word"), percent_arg(repeat_probability, "repeat_probability"),
                text_arg(repeat_separator, "repeat_separator")));
        },
        py::arg("word"), py::arg("repeat_probability"), py::arg("repeat_separator"),
        "The word with the hiragana of its first sound and the separator put in front, when the draw succeeds.");
}

void def_apply_nakawari(MillClass& cls) {
    cls.def(
        "apply_nakawari",
        [](PhraseMill&, py::object word, py::object vowel_prob, py::object douon_prob, py::object small_prob,
           py::object katakana_prob, py::object tsu_prob, py::object kigou_prob, py::object kigou_char,
           py::object limit_min, py::object limit_max) -> py::object {
            std::u32string w = text_arg(word, "word");
            // Filled field by field, as nakawari_of in pipeline.cpp does from the settings. A
            // field added to NakawariSettings has to be set in both places.
            transforms::NakawariSettings s;
            s.vowel_prob = percent_arg(vowel_prob, "vowel_prob");
            s.douon_prob = percent_arg(douon_prob, "douon_prob");
            s.small_prob = percent_arg(small_prob, "small_prob");
            s.katakana_prob = percent_arg(katakana_prob, "katakana_prob");
            s.tsu_prob = percent_arg(tsu_prob, "tsu_prob");
            s.kigou_prob = percent_arg(kigou_prob, "kigou_prob");
            s.kigou_char = text_or_none_arg(kigou_char, "kigou_char");
            // The two limits are plain integers and go through int_arg; percent_arg would hold
            // them to 0..100.
            s.limit_min = int_arg(limit_min, "limit_min");
            s.limit_max = int_arg(limit_max, "limit_max");
            // When nothing can change, the caller's own object is returned and apply_nakawari is
            // not entered. Since one return gives that object and the other a new string, the
            // lambda's return type is spelled out as py::object.
            if (transforms::nakawari_is_noop(w, s)) return word;
            return common::from_u32(transforms::apply_nakawari(w, s));
        },
        py::arg("word"), py::arg("vowel_prob"), py::arg("douon_prob"), py::arg("small_prob"),
        py::arg("katakana_prob"), py::arg("tsu_prob") = 0, py::arg("kigou_prob") = 0, py::arg("kigou_char") = "",
        py::arg("limit_min") = 0, py::arg("limit_max") = 0);
}

namespace {

namespace cs = common::settings;

// One argument of generate_babblory into the settings, converted as its
// registry row says (TypeError naming its keyword for a wrong type).
void take_arg(engine::Settings& s, const cs::EngineArg& a, py::handle value) {
    // A row describes either an extra, stored in a named field of Settings, or a registry setting.
    // a.setting is dereferenced further down without a null check, so a row without extra must
    // have it.
    if (a.extra) {
        switch (a.extra->id) {
            case cs::Extra::CompleteRandom: s.complete_random = flag_arg(value); return;
            case cs::Extra::WordRandom: s.word_random = flag_arg(value); return;
            case cs::Extra::InputText: s.input_text = text_arg(value, a.keyword); return;
        }
        // An extra whose id has no case above stores nothing. The return keeps it from running on
        // to a.setting, so a new extra needs its own case to take effect.
        return;
    }
    // The id's number is the index into numbers, texts and flags alike; the row's kind decides
    // which of the three is written.
    const std::size_t i = static_cast<std::size_t>(a.setting->id);
    switch (a.arg) {
        case cs::Arg::Int: s.numbers[i] = int_arg(value, a.keyword); return;
        // Any size: held to 0..100 (a word length limit too).
        case cs::Arg::Percent: case cs::Arg::WordLength: s.numbers[i] = percent_arg(value, a.keyword); return;
        case cs::Arg::Text: s.texts[i] = text_arg(value, a.keyword); return;
        case cs::Arg::Flag: s.flags[i] = flag_arg(value); return;
        case cs::Arg::None: return;
    }
}

// The default of an argument as Python source.
std::string default_source(const cs::EngineArg& a) {
    // The text returned is pasted after "=" in the generated def line, so it must be a valid
    // Python expression: a number 50 becomes 50, a flag True or False. The choice rests on a.arg
    // alone, for extras too, so an extra's row must carry the kind that fits its default.
    switch (a.arg) {
        case cs::Arg::Flag: return a.engine_default.flag ? "True" : "False";
        // repr supplies the quotes and escapes, so a default holding a quote or a backslash
        // remains one literal and cannot break the generated source.
        case cs::Arg::Text: return common::to_str(py::repr(py::str(a.engine_default.text)));
        default: return std::to_string(a.engine_default.number);
    }
}

// generate_babblory as a Python function whose parameters are the registry's
// engine arguments, in their order, with their defaults: the interpreter
// binds the arguments (positional or by keyword, its own errors for a
// missing, repeated or unknown one) and hands them over in order.
py::object make_generate_babblory() {
    // Builds two lists side by side: params for the def line and names for the forwarded tuple.
    // With the rows a (no default) and b (default 5), params becomes "self, a, b=5" and names "a,
    // b, ".
    std::string params = "self", names;
    for (const cs::EngineArg& a : cs::engine_args()) {
        params += std::string(", ") + a.keyword;
        // Python refuses a parameter without a default after one that has one. The registry must
        // therefore list its required arguments first, or py::exec raises SyntaxError while the
        // class is being built.
        if (a.engine_default.given) params += "=" + default_source(a);
        names += std::string(a.keyword) + ", ";
    }
    // For the rows a and b=5 the body reads "return self._generate_babblory((a, b, ))". The inner
    // parentheses make one tuple argument, and the trailing comma keeps it a tuple even when there
    // is a single name.
    const std::string source = "def generate_babblory(" + params + "):\n    return self._generate_babblory((" + names + "))\n";
    py::dict scope;
    // scope serves as the function's globals, and Python takes a function's __module__ from
    // __name__ there.
    scope["__name__"] = "phrase_mill";
    py::exec(py::str(source), scope);
    py::object fn = scope["generate_babblory"];
    // A def run at the top level of a scope gets its bare name as __qualname__; this makes it read
    // as a method of the class.
    fn.attr("__qualname__") = "PhraseMill.generate_babblory";
    fn.attr("__doc__") = "One random text: (text, word positions, the 14 step texts).";
    return fn;
}

}  // namespace

void def_generate_babblory(MillClass& cls) {
    cls.def(
        "_generate_babblory",
        [](const PhraseMill& self, const py::tuple& args) {
            const std::vector<cs::EngineArg>& params = cs::engine_args();
            // Values and rows are paired by position alone, so the count is checked before args[k]
            // is read. The generated function passes the right number; a direct call from Python
            // might not.
            if (args.size() != params.size()) throw py::type_error("_generate_babblory: one value per engine argument");
            engine::Settings s;
            // Rows are converted in registry order, so the first wrong argument in that order is
            // the one reported.
            for (std::size_t k = 0; k < params.size(); ++k) take_arg(s, params[k], args[k]);
            return engine::generate(self, s);
        },
        py::arg("args"), "generate_babblory's arguments, in its order, as one tuple.");
    // A plain Python function stored on the class binds like a method written in Python, so self
    // arrives by itself. The signature is fixed here, once, while _generate_babblory asks
    // engine_args() on each call; both rely on its order staying the same.
    cls.attr("generate_babblory") = make_generate_babblory();
}
