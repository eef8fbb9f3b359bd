// yomiwell: the first sound of a Japanese text's reading, from the Sudachi
// morphological analyser (tokenizer made once, at import).
#include "common/py.hpp"

#include <Python.h>

namespace {

// Both handles are empty until module initialisation fills them, and the atexit hook empties them
// again. The functions below that tokenize therefore depend on running between those two points.
py::object g_tokenizer;   // module attribute tokenizer_obj
py::object g_mode;        // module attribute mode (SplitMode.C)

// Vowel code of a katakana character, or nullptr when it has none.
const char* katakana_vowel(char32_t c) {
    // Voiced and small kana share the case of their vowel, so ガ and ャ both give "a". Only one
    // character is looked at: a reading that starts with ギャ is judged by ギ and gives "i". The
    // results are string literals, so the caller frees nothing.
    switch (c) {
        case U'ア': case U'カ': case U'サ': case U'タ': case U'ナ': case U'ハ': case U'マ': case U'ヤ':
        case U'ラ': case U'ワ': case U'ガ': case U'ザ': case U'ダ': case U'バ': case U'パ': case U'ァ':
        case U'ャ':
            return "a";
        case U'イ': case U'キ': case U'シ': case U'チ': case U'ニ': case U'ヒ': case U'ミ': case U'リ':
        case U'ギ': case U'ジ': case U'ヂ': case U'ビ': case U'ピ': case U'ィ':
            return "i";
        case U'ウ': case U'ク': case U'ス': case U'ヌ': case U'フ': case U'ム': case U'ユ': case U'ル':
        case U'グ': case U'ズ': case U'ヅ': case U'ブ': case U'プ': case U'ゥ': case U'ヴ': case U'ュ':
            return "u";
        case U'ツ':
            return "tsu";
        case U'エ': case U'ケ': case U'セ': case U'テ': case U'ネ': case U'ヘ': case U'メ': case U'レ':
        case U'ゲ': case U'ゼ': case U'デ': case U'ベ': case U'ペ': case U'ェ':
            return "e";
        case U'オ': case U'コ': case U'ソ': case U'ト': case U'ノ': case U'ホ': case U'モ': case U'ヨ':
        case U'ロ': case U'ヲ': case U'ゴ': case U'ゾ': case U'ド': case U'ボ': case U'ポ': case U'ォ':
        case U'ョ':
            return "o";
        case U'ン':
            return "n";
        default:
            return nullptr;
    }
}

// The first-character class [一-龠ぁ-んァ-ヶA-Za-z0-9ヴゔ].
bool passes_first_char_test(char32_t c) {
    // The hiragana range ends at ん (0x3093), which is why ゔ (0x3094) has its own test. ヴ needs
    // none, as it lies inside the katakana range. Spaces and punctuation fail.
    return (c >= 0x4E00 && c <= 0x9FA0) || (c >= 0x3041 && c <= 0x3093) || (c >= 0x30A1 && c <= 0x30F6) ||
           (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == 0x3094;
}

// The string must not be empty: the macro reads index 0 without a bounds check, so callers test
// the length first.
Py_UCS4 first_char(py::handle s) { return PyUnicode_READ_CHAR(s.ptr(), 0); }

py::dict get_initial_info_final(py::object text) {
    py::str s = common::require_str(text, "text");
    py::dict record;
    // All four keys are set up front, so every early return below hands back a record of the same
    // shape, with None for what was not found.
    record["original"] = s;
    record["initial_yomi_hira"] = py::none();
    record["initial_yomi_kana"] = py::none();
    record["initial_vowel"] = py::none();
    if (PyUnicode_GET_LENGTH(s.ptr()) == 0 || !passes_first_char_test(first_char(s))) return record;

    py::object morphemes = g_tokenizer.attr("tokenize")(s, g_mode);
    if (py::len(morphemes) == 0) return record;
    py::object reading = morphemes[py::int_(0)].attr("reading_form")();
    // The PyUnicode macros below need a real str object, so any other type has to be stopped here.
    if (!PyUnicode_Check(reading.ptr())) common::raise_type_error("reading_form", "str", reading);
    if (PyUnicode_GET_LENGTH(reading.ptr()) == 0) return record;

    char32_t c = first_char(reading);
    char32_t hira = c, kana = c;
    // The two kana blocks lie 0x60 apart: カ (0x30AB) gives か (0x304B), and the other branch goes
    // the opposite way. A character outside both ranges is stored unchanged under both keys.
    if (c >= 0x30A1 && c <= 0x30F6)
        hira = c - 0x60;
    else if (c >= 0x3041 && c <= 0x3096)
        kana = c + 0x60;
    record["initial_yomi_hira"] = common::from_u32(hira);
    record["initial_yomi_kana"] = common::from_u32(kana);
    // Looking up the katakana form lets one table serve readings in either script.
    if (const char* v = katakana_vowel(kana)) record["initial_vowel"] = v;
    return record;
}

bool has_noun(py::object text) {
    py::str s = common::require_str(text, "text");
    if (PyUnicode_GET_LENGTH(s.ptr()) == 0) return false;
    for (py::handle m : g_tokenizer.attr("tokenize")(s, g_mode)) {
        py::object pos = m.attr("part_of_speech")();
        std::string first = py::str(pos[py::int_(0)]);
        std::string second = py::str(pos[py::int_(1)]);
        // A noun tagged 数詞 or 代名詞 does not end the search; the loop goes on to later morphemes.
        if (first == "名詞" && second != "数詞" && second != "代名詞") return true;
    }
    return false;
}

}  // namespace

PYBIND11_MODULE(yomiwell, m) {
    m.doc() = "First sound of a Japanese text's reading.";
    py::module_ re = py::module_::import("re");
    py::module_ dictionary = py::module_::import("sudachipy.dictionary");
    py::module_ tokenizer = py::module_::import("sudachipy.tokenizer");
    m.attr("re") = re;
    m.attr("dictionary") = dictionary;
    m.attr("tokenizer") = tokenizer;
    // An exception raised here makes the import itself fail.
    g_tokenizer = dictionary.attr("Dictionary")().attr("create")();
    m.attr("tokenizer_obj") = g_tokenizer;
    g_mode = tokenizer.attr("Tokenizer").attr("SplitMode").attr("C");
    m.attr("mode") = g_mode;

    m.def("get_initial_info_final", &get_initial_info_final, py::arg("text"),
          "Initial information record of `text`: original, initial_yomi_hira, initial_yomi_kana, initial_vowel.");
    m.def("has_noun", &has_noun, py::arg("text"), "True when `text` holds a noun (not a numeral or pronoun).");

    // The tokenizer must be gone before the interpreter finalises.
    py::module_::import("atexit").attr("register")(py::cpp_function([]() {
        // Assigning an empty object drops the reference while Python can still run the cleanup,
        // leaving the global's destructor nothing to release at process exit.
        g_tokenizer = py::object();
        g_mode = py::object();
    }));
}
