// The main window's settings: one registry row per setting, holding all that
// the code needs of it (its widget on the main window, its place in the
// engine call, how the randomiser draws it and shows it), and the writers
// that put a value into a setting's widget. The settings store, the
// randomiser and the generate action are all built from these rows.
#pragma once

#include "common/py.hpp"

#include <optional>
#include <string>
#include <vector>

namespace common::settings {

// How the setting's widget holds its value.
enum class Kind {
    RangeMin,   // SpinboxProxy of a range's lower end; the next row is its upper end
    RangeMax,   // SpinboxProxy of a range's upper end (written with its RangeMin)
    SliderVar,  // StringVar linked to the SingleSlider "_sl_" + key
    TextVar,    // StringVar of a free text
    Entry,      // Entry field named `attr`
    Choice,     // StringVar key + "_var" holding one of `choices`
    Flag,       // BooleanVar key + "_var"
};

// How the generate action hands the value to the engine, and how the engine
// takes it (Int: a whole number; Percent and WordLength: a whole number held
// to 0..100; Text: a text; Flag: its truth value).
enum class Arg {
    None,        // not an argument of the engine
    Int,         // int() of the widget's value
    Percent,     // "35%" -> 35
    Text,        // the value as it is (texts and choices)
    Flag,        // the variable's value as it is
    WordLength,  // "無制限" -> 0, else int()
};

// What the engine takes for an argument the caller leaves out: a number, a
// flag or a text, as its Arg says; none for an argument the caller must give
// (only the first arguments of the call may be such).
struct EngineDefault {
    bool given = false;
    long long number = 0;
    bool flag = false;
    const char* text = "";
};

// How the randomiser draws a value for the setting.
enum class Draw { None, Int, Percent, Boost, Choice, Flag, WordLength };

// The type of the setting's row in the randomiser window (SETTINGS_META).
enum class Shown { None, IntPair, StrPair, Percent, Boost, Choice, Bool };

// Every setting by name, in screen order (the rows of table() in this order).
// Code that reads a particular setting names it by this id, not by its key.
enum class Id {
    MinWords, MaxWords, WordLengthLimit,
    NakawariVowelProbability, NakawariDouonProbability, NakawariTsuProbability, NakawariKigouProbability,
    NakawariKigouChar, NakawariSmallProbability, NakawariKatakanaProbability, NakawariLimitMin, NakawariLimitMax,
    SeparatorProbability, SeparatorSpaceOnZero, SeparatorAddSpace, Separator, SeparatorMin, SeparatorMax,
    RepeatProbability, RepeatSeparator,
    CharType, CharRandomProbability,
    PredakutenRemovalProbability, PredakutenRemovalMode, PredakutenRemovalType,
    DakutenProbability, DakutenMode, DakutenType,
    ReplacementEnabled, ReplacementPreEnabled, ReplacementFullEnabled,
    VowelMin, VowelMax, VowelSmallProbability, VowelLastBoost, VowelSkipNonKana, VowelSkipTsu, VowelReplaceChar,
    VowelReplaceProbability, VowelTsuAddProbability, VowelCharType, VowelRandomProbability,
    InputMode, InsertTrailingSpace,
    Count
};

// The setting's row in the randomiser window. A range is one row, kept on
// its lower end's setting.
struct Window {
    Shown type = Shown::None;
    int place = 0;                   // 1-based row of SETTINGS_META; 0: no row of its own
    const char* group = nullptr;     // the window's section, also the randomiser's draw group
    const char* key = nullptr;       // the row's key: the setting's key, or the range's own name
    const char* label = nullptr;
    bool pair_next = false, skip_row = false, binary = false;
    int range_lo = 0, range_hi = 0;  // IntPair: the scale of the range
    bool symbols = false;            // Choice: the shared symbol list is offered
    std::vector<const char*> choices = {};  // Choice (when not symbols) and StrPair values
    std::vector<Id> inline_bools = {};      // flags shown as check boxes on this row
    std::optional<Id> inline_item = {};     // a setting shown at the end of this row
};

struct Setting {
    Id id;
    const char* key;                 // settings.json key and randomiser configuration key
    Kind kind;
    const char* attr = nullptr;      // attribute on the main window; default: by kind
    std::vector<const char*> choices = {};  // Choice: the values its widget takes
    Arg arg = Arg::None;             // how the engine gets it
    const char* engine = nullptr;    // the engine's keyword for it
    int engine_pos = 0;              // its 1-based position in the engine call
    EngineDefault engine_default;    // the engine's value when the caller leaves it out
    Draw draw = Draw::None;          // how the randomiser draws it
    Window window = {};
};

// Every setting, in the order of the main window's sections.
const std::vector<Setting>& table();
// The setting of `id`.
const Setting& get(Id id);
// The setting of `key`, or nullptr.
const Setting* find(const std::string& key);
// The upper end of the range whose lower end is `lower` (a RangeMin row).
const Setting& upper_of(const Setting& lower);

// The randomiser window's sections, in its order. The randomiser draws the
// settings section by section in this order, and in screen order within one.
const std::vector<const char*>& draw_groups();
// The settings the randomiser draws, in the order it draws them (a range's
// lower end right before its upper end).
const std::vector<const Setting*>& draw_order();
// The settings with a row of their own in the randomiser window, in its
// order (the order of SETTINGS_META).
const std::vector<const Setting*>& window_rows();
// The symbol texts offered for the settings whose window row has `symbols`.
const std::vector<const char*>& symbol_choices();

// The arguments of the engine call that are not settings of their own.
enum class Extra { CompleteRandom, WordRandom, InputText };
struct ExtraArg {
    Extra id;
    const char* engine;
    int engine_pos;
    Arg arg;                         // how the engine takes it (Flag or Text)
    EngineDefault engine_default;
};
const std::vector<ExtraArg>& extra_args();
// The number of arguments of the engine call (settings and extras).
int engine_arg_count();

// One argument of the engine call, whichever kind it is.
struct EngineArg {
    const char* keyword;
    Arg arg;
    EngineDefault engine_default;
    const Setting* setting;          // nullptr for an extra
    const ExtraArg* extra;           // nullptr for a setting
};
// Every argument of the engine call, in the order of its positions (1, 2,
// ...): the engine's signature. A registry whose positions leave a gap or
// take one twice, or with an argument the caller must give after one it may
// leave out, is a programming error (std::logic_error).
const std::vector<EngineArg>& engine_args();

// The main window's attribute that holds the setting: `attr`, else the key
// with "_var" for choices and flags, else the key itself.
std::string attribute(const Setting& s);
// That attribute of `app`. A main window without it is a programming error:
// AttributeError naming the setting and the attribute.
py::object widget(py::handle app, const Setting& s);
// The value the setting's widget holds now: widget(app, s).get().
py::object value(py::handle app, const Setting& s);

// Writes one value the way the setting's widget takes it: a range end as a
// spinbox is written (delete 0..end, insert the number as text), a slider's
// variable through its slider when there is one (the slider takes only texts
// of its own list), other variables with set(), entry fields by replacing
// their whole text. Range ends should go through write_range.
void write(py::handle app, const Setting& s, py::handle value);

// Writes both ends of a range (`lower` is its RangeMin setting). Each end is
// held by the other end as it stands, so the end that moves away from the
// other goes first: with the handles at 3..7, 10..15 writes the upper end
// first, 1..2 the lower end first. The new range holds whatever the old one
// was. lo > hi are swapped first.
void write_range(py::handle app, const Setting& lower, long long lo, long long hi);

}  // namespace common::settings
