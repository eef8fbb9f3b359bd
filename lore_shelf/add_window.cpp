// The add-lines window ("セリフ追加"): the user types or pastes lines, splits
// them into words in one of three ways, checks them against the library for
// exact duplicates and near matches, confirms the words in the word
// confirmation dialog (add_confirm.cpp) and appends them to texts.json.
//
// Exact duplicates are never added: the words of one save are taken once
// each, and the confirmed words are checked again against the library as it
// is at write time and against each other, since the dialog lets the user
// edit them. New entries are appended through the one library writer, so a
// line another window added meanwhile is kept. A library that cannot be read
// or used, an entry the analyser cannot make and a failed write are shown to
// the user; nothing is written then and the typed lines stay in the box.
#include "add_window.hpp"
#include "lore_shelf.hpp"

#include "common/library.hpp"
#include "common/tk.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;

namespace {

constexpr const char* kSplitBySettings = "分割文字設定で区切る";
constexpr const char* kNewlinesOnly = "分割文字設定を無視する";
constexpr const char* kBoth = "分割なし/あり両方取り込む";

struct AddState : common::tk::WindowState {
    py::object shelf, split_mode_var, text_box, result_label, reload_callback;
};

using common::tk::font;

// The pieces of `text` between line ends (CR LF, LF or CR), stripped, the
// empty ones left out.
py::list split_by_newline_only(py::handle text) {
    const std::u32string t = common::to_u32(text);
    py::list words;
    auto keep = [&](size_t from, size_t to) {
        py::str piece = common::py_strip(common::from_u32(std::u32string_view(t).substr(from, to - from)));
        if (py::len(piece) > 0) words.append(piece);
    };
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != U'\n' && t[i] != U'\r') continue;
        keep(start, i);
        if (t[i] == U'\r' && i + 1 < t.size() && t[i + 1] == U'\n') ++i;
        start = i + 1;
    }
    keep(start, t.size());
    return words;
}

// Each word's first occurrence, in order.
py::list unique_keep_order(py::handle words) {
    py::set seen;
    py::list unique;
    for (py::handle w : words) {
        if (seen.contains(w)) continue;
        seen.add(w);
        unique.append(w);
    }
    return unique;
}

py::list split_words(AddState& s, py::handle text) {
    py::object engine = s.shelf.attr("app").attr("text_gen");
    const std::string mode = common::to_str(s.split_mode_var.attr("get")());
    py::list words;
    if (mode == kNewlinesOnly) {
        words = split_by_newline_only(text);
    } else {
        words = py::list(engine.attr("split_and_clean_text")(text));
        if (mode == kBoth)
            for (py::handle w : split_by_newline_only(text)) words.append(w);
    }
    // A line typed twice is still one word: the library gains each text once.
    return unique_keep_order(words);
}

void set_label(AddState& s, const std::string& text, const char* colour) {
    s.result_label.attr("configure")("text"_a = text, "foreground"_a = colour);
}

// Shows a failure of a save; the label keeps no success text of an earlier
// one. The label goes first: the window may be closed while the box is shown.
void report_failure(AddState& s, const std::string& prefix, const std::string& message) {
    set_label(s, "", "black");
    common::tk::report_error(s.win, prefix, message);
}

// Runs fn(); an error it raises (also the ValueError of a library that is
// not an array) is shown with `prefix` and gives false.
template <class F>
bool attempt(AddState& s, const std::string& prefix, F fn) {
    std::optional<std::string> error = common::error_text_of(fn);
    if (error) report_failure(s, prefix, *error);
    return !error;
}

// The texts of a library as read, one per element: an object's "text" when
// it is text, a bare string itself, empty for anything else (null, a number:
// it never matches a word), as UTF-8 (a lone surrogate in its three-byte
// form, as the JSON reader keeps it). Each text is where the lines keep it;
// only one written with an escape is decoded into a copy of its own. A
// lookup by hash is made only for many words: a few are looked for by
// comparing their bytes with each text, cheaper than indexing a large
// library.
struct KnownTexts {
    static constexpr std::uint32_t kFree = UINT32_MAX;
    static constexpr std::size_t kScannedWords = 16;   // more words than this are looked up by hash
    std::shared_ptr<const lib::Lines> read;   // the library they were taken from
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> lengths;       // each text's length in code points
    std::deque<std::string> decoded;          // the texts written with an escape
    bool any_text = false;                    // some text is not empty
    // Text numbers by hash, open addressing: a power of two of slots, at
    // most half of them taken; empty until prepare() asks for it.
    std::vector<std::uint32_t> slots;

    static std::size_t hash(std::string_view text) { return std::hash<std::string_view>()(text); }
    // Ready for looking up `words` words.
    void prepare(std::size_t words) {
        if (words <= kScannedWords || !slots.empty()) return;
        std::size_t size = 2;
        while (size < 2 * texts.size()) size *= 2;
        slots.assign(size, kFree);
        for (std::size_t t = 0; t < texts.size(); ++t) {
            std::size_t at = hash(texts[t]) & (size - 1);
            while (slots[at] != kFree) at = (at + 1) & (size - 1);
            slots[at] = static_cast<std::uint32_t>(t);
        }
    }
    bool holds(std::string_view word) const {
        if (slots.empty()) return std::find(texts.begin(), texts.end(), word) != texts.end();
        for (std::size_t at = hash(word) & (slots.size() - 1); slots[at] != kFree; at = (at + 1) & (slots.size() - 1))
            if (texts[slots[at]] == word) return true;
        return false;
    }
};

// A word as UTF-8 in the form the library's texts are kept in (a lone
// surrogate in its three-byte form).
std::string utf8_of(py::handle word) {
    PyObject* bytes = PyUnicode_AsEncodedString(word.ptr(), "utf-8", "surrogatepass");
    if (!bytes) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

// Code points in UTF-8 text: the bytes that start one, that is all but the
// continuation bytes (10xxxxxx), counted eight at a time.
std::uint32_t code_points(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size(), continuations = 0;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        continuations += static_cast<std::size_t>(__builtin_popcountll(x & ~(x << 1) & kHigh));
    }
    for (; left; ++p, --left) continuations += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
    return static_cast<std::uint32_t>(text.size() - continuations);
}

// Appends a text of `length` code points given as UTF-8 (the library's form)
// to `batch`.
void add_text(similarity::TextBatch& batch, std::string_view text, std::uint32_t length) {
    batch.chars.reserve(batch.chars.size() + length);
    common::append_utf8(batch.chars, text);
    batch.end_text();
}

// Reads the library as texts.json holds it now, with its texts into
// `known`; false after telling the user why it cannot be used: unreadable,
// not an array, or an entry object without a "text" key. A file that still
// holds what this copy last read or wrote is not parsed again: each entry's
// text is found in the lines kept (the snapshot the windows share).
bool load_library(AddState& s, KnownTexts& known) {
    std::size_t textless = 0;
    KnownTexts fresh;
    if (!attempt(s, "読み込みに失敗しました: ", [&] {
            common::tk::BusyCursor busy(s.win, common::tk::slow_file(s.shelf.attr("app").attr("json_file")));
            fresh.read = lib::read_shared_lines(s.shelf.attr("app").attr("json_file"));
            const lib::Lines& lines = *fresh.read;
            fresh.texts.reserve(lines.size());
            fresh.lengths.reserve(lines.size());
            common::json::Value scratch;
            for (std::size_t i = 0; i < lines.size() && !textless; ++i) {
                if (std::optional<std::string_view> text = lines.plain_text(i, "text")) {
                    fresh.texts.push_back(*text);
                    fresh.lengths.push_back(code_points(*text));
                    fresh.any_text = fresh.any_text || !text->empty();
                    continue;
                }
                const lib::Lines::Member text = lines.member(i, "text", scratch);
                if (!text.value) {
                    textless = i + 1;
                } else if (text.value->kind == common::json::Value::Kind::String && !text.value->s.empty()) {
                    fresh.texts.push_back(fresh.decoded.emplace_back(text.value->s));
                    fresh.lengths.push_back(code_points(fresh.texts.back()));
                    fresh.any_text = true;
                } else {
                    fresh.texts.emplace_back();
                    fresh.lengths.push_back(0);
                }
            }
        }))
        return false;
    if (textless) {
        report_failure(s, "読み込みに失敗しました: ",
                       "texts.json の形式が正しくありません（" + std::to_string(textless) +
                           " 件目にセリフの文字列がありません）");
        return false;
    }
    known = std::move(fresh);
    return true;
}

// The library texts the near-match check of `words` looks at, in library
// order: those of a length at which some word can have a duplicate or a near
// match (check_words passes over every other text, so its verdicts are the
// same); only these are decoded into code points.
ShelfTexts texts_in_reach(const KnownTexts& known, py::handle words) {
    const std::size_t longest = known.lengths.empty() ? 0 : *std::max_element(known.lengths.begin(), known.lengths.end());
    std::vector<std::size_t> word_lengths;
    for (py::handle w : words) word_lengths.push_back(static_cast<std::size_t>(py::len(w)));
    std::sort(word_lengths.begin(), word_lengths.end());
    word_lengths.erase(std::unique(word_lengths.begin(), word_lengths.end()), word_lengths.end());
    // reach[l]: a text of l code points is in reach of some word: their
    // difference in length is within the distance a near match allows at the
    // longer one's length (as check_words tells). That difference grows at
    // least as fast as the allowed distance, so each side ends at the first
    // length out of reach.
    std::vector<bool> reach(longest + 1, false);
    auto within = [](std::size_t l1, std::size_t l2) {
        const std::size_t diff = l1 > l2 ? l1 - l2 : l2 - l1;
        return similarity::max_distance(std::max(l1, l2), similarity::kNearMatch) >= static_cast<long long>(diff);
    };
    for (const std::size_t l1 : word_lengths) {
        if (l1 == 0) continue;   // an empty word matches nothing
        for (std::size_t l2 = std::min(l1, longest); l2 >= 1 && within(l1, l2); --l2) reach[l2] = true;
        for (std::size_t l2 = l1 + 1; l2 <= longest && within(l1, l2); ++l2) reach[l2] = true;
    }
    ShelfTexts texts;
    texts.any_text = known.any_text;
    std::size_t chars = 0, count = 0;
    for (const std::uint32_t l : known.lengths)
        if (reach[l]) chars += l, ++count;
    texts.batch.chars.reserve(chars);
    texts.batch.offsets.reserve(count + 1);
    for (std::size_t t = 0; t < known.texts.size(); ++t)
        if (reach[known.lengths[t]]) add_text(texts.batch, known.texts[t], known.lengths[t]);
    return texts;
}

// Appends entries for `words` to texts.json as it is now and calls
// reload_callback (`known`: the library's texts as read before the
// confirmation). A word equal to a library text is not added but joins
// `duplicates` (once); a word equal to an earlier one is taken once. The
// words are sorted against `known` while the file still holds what those
// texts were taken from, which the writer makes sure of under the file's
// lock (the one comparison of the file); a file changed meanwhile is read
// again and the words sorted anew, each word analysed once all the same.
// The writer checks the words again under the lock, so a word another copy
// of the application added meanwhile is a duplicate too. Returns how many
// entries were added, or nothing when the save failed (the user has been
// told; nothing was written).
std::optional<size_t> add_words(AddState& s, py::handle words, py::list& duplicates, KnownTexts& known) {
    py::object app = s.shelf.attr("app");
    py::dict made;   // the entries made so far, by word
    for (bool again = false;; again = true) {
        if (again && !load_library(s, known)) return std::nullopt;
        known.prepare(py::len(words));
        py::list found;
        for (py::handle w : duplicates) found.append(w);
        auto duplicate = [&found](py::handle w) {
            if (!found.contains(w)) found.append(w);
        };
        py::set taken;
        py::list fresh;
        for (py::handle w : words) {
            if (known.holds(utf8_of(w))) {
                duplicate(w);
            } else if (!taken.contains(w)) {
                taken.add(w);
                fresh.append(w);
            }
        }
        py::list entries;
        if (!attempt(s, "読みの解析に失敗しました: ", [&] {
                py::object engine = app.attr("text_gen");
                for (py::handle w : fresh) {
                    if (!made.contains(w)) made[w] = engine.attr("create_word_entry")(w);
                    entries.append(made[w]);
                }
            }))
            return std::nullopt;
        // The label goes first: the window may be closed while a failure's box is shown.
        set_label(s, "", "black");
        std::optional<lib::Outcome> out =
            lib::apply_reporting(s.win, app.attr("json_file"), {lib::Change::append_new(entries)}, "保存に失敗しました: ",
                                 {}, lib::Result::Plain, again ? nullptr : known.read);
        if (!out) return std::nullopt;
        if (out->status == lib::Status::Changed) continue;
        for (const auto& at : out->skipped) duplicate(fresh[static_cast<size_t>(at.second)]);
        duplicates = found;
        if (common::truthy(s.reload_callback)) s.reload_callback();
        return py::len(fresh) - out->skipped.size();
    }
}

// The box afterwards: the near matches in blue above the duplicates in red,
// one per line.
void rebuild_textbox(AddState& s, py::handle similar_words, py::handle duplicate_words) {
    s.text_box.attr("delete")("1.0", "end");
    for (py::handle w : similar_words) s.text_box.attr("insert")("end", w, "similar", "\n", "similar");
    for (py::handle w : duplicate_words) s.text_box.attr("insert")("end", w, "duplicate", "\n", "duplicate");
}

std::string count(py::handle list) { return std::to_string(py::len(list)); }

void save_text(AddState& s) {
    py::str text = common::py_strip(s.text_box.attr("get")("1.0", "end"));
    if (py::len(text) == 0) {
        common::tk::show_warning("警告", "テキストを入力してください", s.win);
        return;
    }
    py::list words = split_words(s, text);
    if (py::len(words) == 0) {
        common::tk::show_warning("警告", "有効な単語が見つかりませんでした", s.win);
        return;
    }
    // The texts for the check, which the save checks the confirmed words
    // against again (read anew if the file changed meanwhile).
    KnownTexts known;
    if (!load_library(s, known)) return;
    py::tuple check = check_words_in_library(words, texts_in_reach(known, words));
    py::list valid(check[0]), duplicates(check[1]), similar;
    for (py::handle match : py::list(check[2])) similar.append(py::reinterpret_borrow<py::object>(match)[py::int_(0)]);

    if (py::len(valid) > 0) {
        py::object answer = show_word_confirm_dialog(s.win, "追加確認", "以下 " + count(valid) + "件 を追加しますか？", valid);
        if (!common::tk::window_open(s.win)) return;
        if (answer.is_none()) {
            set_label(s, "追加をキャンセルしました", "gray");
            return;
        }
        if (py::len(answer) == 0) {
            set_label(s, "追加対象がありませんでした", "gray");
            return;
        }
        std::optional<size_t> added = add_words(s, answer, duplicates, known);
        if (!added || !common::tk::window_open(s.win)) return;   // the reload may have let the user close it
        rebuild_textbox(s, similar, duplicates);
        std::string label = "追加: " + std::to_string(*added) + "件";
        if (py::len(similar) > 0) label += " / 類似: " + count(similar) + "件（青）";
        if (py::len(duplicates) > 0) label += " / 重複: " + count(duplicates) + "件（赤）";
        set_label(s, label, "black");
    } else if (py::len(similar) > 0) {
        py::object answer = show_word_confirm_dialog(
            s.win, "類似テキストの追加確認", "以下 " + count(similar) + "件 は既存テキストと類似しています。\n追加しますか？",
            similar);
        if (!common::tk::window_open(s.win) || answer.is_none()) return;
        std::optional<size_t> added = add_words(s, answer, duplicates, known);
        if (!added || !common::tk::window_open(s.win)) return;
        rebuild_textbox(s, py::list(), duplicates);
        std::string label = "類似 " + std::to_string(*added) + "件を追加しました";
        if (py::len(duplicates) > 0) label += "  重複 " + count(duplicates) + "件は追加不可（赤）";
        set_label(s, label, "blue");
    } else {
        set_label(s, "重複テキスト " + count(duplicates) + "件のみ（追加不可）", "red");
    }
}

void close_add_window(AddState& s) {
    common::tk::close_saving_geometry(s.win, s.shelf.attr("app").attr("prefs_ledger"), "text_add");
}

void open_add_text_window(py::object self, py::object reload_callback) {
    py::module_ tk = common::tk::tkinter();
    py::object app = self.attr("app");
    auto st = common::tk::open_window<AddState>(
        {app.attr("root"), "セリフ追加", app.attr("prefs_ledger"), "text_add", "650x620"});
    st->shelf = self;
    st->reload_callback = reload_callback;
    py::object win = st->win;

    tk.attr("Label")(win, "text"_a = "追加したいセリフを入力してください", "font"_a = font(11)).attr("pack")("pady"_a = 10);

    py::object mode_frame = tk.attr("Frame")(win, "name"_a = "mode");
    mode_frame.attr("pack")("padx"_a = 10, "pady"_a = py::make_tuple(0, 6), "fill"_a = "x");
    tk.attr("Label")(mode_frame, "text"_a = "取り込み方法:", "font"_a = font(10)).attr("pack")("side"_a = "left");
    st->split_mode_var = tk.attr("StringVar")("master"_a = win, "value"_a = kSplitBySettings);
    tk.attr("OptionMenu")(mode_frame, st->split_mode_var, kSplitBySettings, kNewlinesOnly, kBoth)
        .attr("pack")("side"_a = "left", "padx"_a = 8);
    tk.attr("Label")(win,
                     "text"_a = "分割文字を単語として取り込んだ場合、文章生成時に別単語として区切られるため、"
                                "必要に応じて分割文字設定を変更してください",
                     "font"_a = font(8), "foreground"_a = "gray30", "justify"_a = "left", "anchor"_a = "w",
                     "wraplength"_a = 620)
        .attr("pack")("padx"_a = 10, "pady"_a = py::make_tuple(0, 6), "fill"_a = "x");

    py::object text_frame = tk.attr("Frame")(win, "name"_a = "input");
    text_frame.attr("pack")("padx"_a = 10, "pady"_a = 5, "fill"_a = "both", "expand"_a = true);
    py::object scrollbar = tk.attr("Scrollbar")(text_frame);
    scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    st->text_box = tk.attr("Text")(text_frame, "width"_a = 60, "height"_a = 15, "font"_a = font(10),
                                   "yscrollcommand"_a = scrollbar.attr("set"), "name"_a = "text");
    st->text_box.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    scrollbar.attr("configure")("command"_a = st->text_box.attr("yview"));
    st->text_box.attr("tag_configure")("similar", "foreground"_a = "blue");
    st->text_box.attr("tag_configure")("duplicate", "foreground"_a = "red");

    py::object legend = tk.attr("Frame")(win);
    legend.attr("pack")("pady"_a = 2);
    tk.attr("Label")(legend, "text"_a = "青=類似（再保存で追加可能）  ", "foreground"_a = "blue", "font"_a = font(9))
        .attr("pack")("side"_a = "left");
    tk.attr("Label")(legend, "text"_a = "赤=重複（追加不可）", "foreground"_a = "red", "font"_a = font(9))
        .attr("pack")("side"_a = "left");

    st->result_label = tk.attr("Label")(win, "text"_a = "", "font"_a = font(9), "name"_a = "result");
    st->result_label.attr("pack")("pady"_a = 5);
    tk.attr("Button")(win, "text"_a = "保存", "width"_a = 15, "background"_a = "#ccffcc",
                      "command"_a = common::tk::handler(st, save_text))
        .attr("pack")("pady"_a = 10);
    tk.attr("Button")(win, "text"_a = "閉じる", "width"_a = 15, "command"_a = common::tk::handler(st, close_add_window))
        .attr("pack")("pady"_a = 5);
    common::tk::on_close(*st, close_add_window);
    common::tk::set_min_size(win);
}

}  // namespace

void define_add_window(LoreShelfClass& cls) {
    cls.def("open_add_text_window", &open_add_text_window, py::arg("reload_callback") = py::none());
}
