// The library-wide similarity check: its parameters dialog, the grouping run
// and the similar group review window.
//
// A run asks about the skip list and for its parameters, and then opens a
// small window that shows its progress and can stop it, at once: the rest
// runs while the application stays usable. A worker thread reads texts.json
// (checked in C++, taking only each element's text as it goes by, so that
// no value per line is kept: the library stays its text and where each
// element stands in it) and finds the exact duplicates; back on the Tk thread the
// merge of those is written through the library writer, and a second worker
// groups the long enough texts, which can take seconds on a large library at
// a low threshold. A Tk timer polls the workers and, when the grouping is
// done, drops the groups the user kept before and opens the review window
// (check_review.cpp) over the rest, handing it the library as plain data, not
// as a Python list. The workers see only plain data (the
// library's text, similarity::TextBatch) and never touch the interpreter; a
// library the C++ reader leaves to the interpreter is read on the Tk thread.
// Whenever the progress window goes (closed, or with the application), the
// worker is told to stop and is joined.
#include "check_window.hpp"

#include "common/files.hpp"
#include "common/library.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;
namespace json = common::json;

namespace {

constexpr int kPollMs = 30;
// Quick runs finish before their progress window would show; on a library
// whose reading alone takes that long it shows at once.
constexpr int kShowProgressAfterMs = 200;
constexpr const char* kProgressTitle = "全件類似チェック — 実行中";
constexpr const char* kRunning = "類似チェックを実行しています";

// The reading of the library, on the worker thread.
struct ReadJob {
    std::string path;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // Written by the worker before `done` turns true; read only after that.
    // `plain` false: the file is left to the interpreter on the Tk thread
    // (missing, unreadable, not taken by the C++ parser, not an array).
    bool plain = false;
    std::shared_ptr<const lib::Lines> lines;
    LibraryTexts texts;
    check::Merge merge;
};

// The grouping of one run, shared by the Tk side and the worker thread.
struct GroupingJob {
    check::TextBatch texts;   // the target texts, in library order
    double threshold = 0.0;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> progress{0};
    // Written by the worker before `done` turns true; read only after that.
    std::vector<std::vector<std::size_t>> groups;
    std::string failure;   // what went wrong, when the grouping threw
};

void read_plain(ReadJob& job) noexcept {
    try {
        if (!job.cancel.load()) {
            // The texts are taken as the elements go by: no element is kept.
            std::shared_ptr<const lib::Lines> lines =
                lib::read_without_interpreter(job.path, [&job](std::size_t i, const json::Value& element) {
                    add_library_text(job.texts, i, element);
                });
            if (lines && !job.cancel.load()) {
                job.merge = check::exact_duplicates(job.texts.texts);
                job.lines = std::move(lines);
                job.plain = true;
            }
        }
    } catch (...) {
        // Out of memory, say: the interpreter reads it and reports what fails.
        job.plain = false;
    }
    if (!job.plain) {
        job.lines.reset();
        job.texts = LibraryTexts();
    }
    job.done.store(true, std::memory_order_release);
}

void group(GroupingJob& job) noexcept {
    try {
        job.groups = similarity::similar_groups(job.texts, job.threshold, &job.cancel, &job.progress);
    } catch (const std::exception& e) {
        job.failure = e.what();
    } catch (...) {
        job.failure = "unknown error";
    }
    job.done.store(true, std::memory_order_release);
}

// Owns a worker thread. Going away stops its work and waits for the thread,
// which then ends soon: the work polls the cancel flag often. The thread's
// function holds its job, so the job outlives the thread.
class Worker {
public:
    Worker(std::atomic<bool>& cancel, std::function<void()> work) : cancel_(cancel), thread_(std::move(work)) {}
    ~Worker() {
        cancel_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    std::atomic<bool>& cancel_;
    std::thread thread_;
};

// What one run carries from its start to the review window.
struct Run {
    py::object shelf, app, reload_callback, skip_file;
    py::object parent;                            // the window the user acted in: the boxes go over it
    std::shared_ptr<const lib::Lines> lines;      // the library after the merge
    std::vector<Py_ssize_t> target_element;       // target -> position in data
    long long min_chars = 0;
    double threshold = 0.0;
    std::string percent;                          // the threshold as entered, e.g. "80"
};

struct ProgressState : common::tk::WindowState {
    Run run;
    std::shared_ptr<ReadJob> reading;      // until the library is read
    std::shared_ptr<GroupingJob> job;      // then the grouping
    py::object label, bar;
    WindowTimer poll_timer;
    std::unique_ptr<Worker> worker;   // last: stopped and joined first
};

void call_reload(const py::object& reload_callback) {
    if (common::truthy(reload_callback)) reload_callback();
}

// The window the check was started from may have closed while it ran.
void parent_or_root(Run& run) {
    if (!common::tk::window_open(run.parent)) run.parent = run.app.attr("root");
}

// Empties the skip list file; false after telling the user it failed.
bool clear_skip_list_reporting(py::handle skip_file, py::handle parent) {
    return common::tk::run_reporting(parent, "スキップリストのクリアに失敗しました: ", [&] { clear_skip_list(skip_file); });
}

std::vector<std::vector<ReviewMember>> review_groups(const Run& run, const std::vector<std::vector<std::size_t>>& groups) {
    std::vector<std::vector<ReviewMember>> out;
    out.reserve(groups.size());
    json::Value scratch;
    for (const std::vector<std::size_t>& group : groups) {
        std::vector<ReviewMember> members;
        for (std::size_t t : group) {
            const json::Value& element = run.lines->at(static_cast<std::size_t>(run.target_element[t]), scratch);
            members.push_back({*lib::entry_text(element), lib::entry_star(element)});
        }
        out.push_back(std::move(members));
    }
    return out;
}

// What follows the grouping: the groups the skip list does not hide go to
// the review window, or the user is told why there is nothing to review.
void finish(Run run, const GroupingJob& job) {
    parent_or_root(run);
    if (!job.failure.empty()) {
        common::tk::report_error(run.parent, "類似チェックに失敗しました: ", job.failure);
        return;
    }
    if (job.groups.empty()) {
        common::tk::show_info("結果", "類似単語は見つかりませんでした（" + std::to_string(run.min_chars) + "文字以上・" +
                                          run.percent + "%以上を対象）",
                              run.parent);
        return;
    }
    // Read afresh: the answer to the first question may have emptied it.
    check::SkipList skip = read_skip_list(run.skip_file).list;
    std::vector<std::vector<std::size_t>> groups = check::not_skipped(job.groups, job.texts, skip);
    if (groups.empty()) {
        if (!common::tk::ask_yes_no("スキップ済み",
                                    "すべての類似グループはスキップ済みのため確認不要です。\n\n"
                                    "再度全件類似チェックを行いますか？\n"
                                    "（「はい」を選択するとスキップリストをクリアして再チェックします）",
                                    run.parent, "no"))
            return;
        if (!clear_skip_list_reporting(run.skip_file, run.parent)) return;
        run.shelf.attr("show_similarity_check_window")(run.reload_callback, run.parent);
        return;
    }
    ReviewData data;
    data.app = run.app;
    data.reload_callback = run.reload_callback;
    data.lines = run.lines;
    data.skip_file = run.skip_file;
    data.skip = std::move(skip);
    data.groups = review_groups(run, groups);
    open_review_window(std::move(data));
}

// Ends the run: the progress window goes, and then `then` runs (its last
// message), from the root's idle queue: tkinter tidies up after a timer of
// this window has run, which fails when the timer destroyed its own window.
void end_run(ProgressState& s, std::function<void()> then) {
    s.worker.reset();
    // Stopped while a box of the run was open: nothing more to show.
    if (!common::tk::window_open(s.win)) return;
    s.win.attr("withdraw")();
    py::object win = s.win;
    s.run.app.attr("root").attr("after_idle")(py::cpp_function([win, then]() {
        win.attr("destroy")();
        if (then) then();
    }));
}

// The library as the check reads it on the Tk thread, when the worker left
// it to the interpreter: a missing file is an error here.
std::optional<std::string> read_on_tk_thread(py::handle json_file, std::shared_ptr<const lib::Lines>& lines) {
    return common::error_text_of([&] {
        if (!common::path_exists(json_file)) common::json_load(json_file);   // raises the missing file's error
        common::tk::BusyCursor busy(py::none(), common::tk::slow_file(json_file));
        lines.reset();
        lines = lib::read_shared_lines(json_file);
    });
}

// The box after the merge: one line per merged text, as many as the screen
// holds.
common::tk::BoxList merge_message(const LibraryTexts& lib_texts, const check::Merge& merge) {
    common::tk::BoxList message;
    message.header = "完全同一の単語が見つかったため、1件に統合しました。\n削除件数: " + std::to_string(merge.dropped.size()) +
                     "件\n対象単語種類: " + std::to_string(merge.repeated.size()) + "件\n\n統合した単語:";
    message.items.reserve(merge.repeated.size());
    for (const auto& [first, count] : merge.repeated)
        message.items.push_back("・" + common::to_str(common::from_u32(lib_texts.texts[first])) + " : " +
                                std::to_string(count) + "件 → 1件");
    return message;
}

// Merges exact duplicates: every element whose text an earlier element
// bears goes, through the library writer. False when the run must stop
// (the user has been told why); otherwise `library` and `lib_texts` are the
// library as written.
bool merge_exact_duplicates(Run& run, std::shared_ptr<const lib::Lines>& lines, LibraryTexts& lib_texts,
                            const check::Merge& merge) {
    std::vector<lib::Change> changes;
    changes.reserve(merge.repeated.size() + merge.dropped.size());
    // The element that stays of each repeated text is named too, unchanged:
    // when the library changed after it was read (the list window deleted a
    // line meanwhile), a removal then never takes the one element of a text
    // that is left; the write finds its entry gone instead.
    json::Value scratch;
    for (const auto& [first, count] : merge.repeated) {
        const Py_ssize_t i = lib_texts.element[first];
        const py::object element = json::to_py(lines->at(static_cast<std::size_t>(i), scratch));
        changes.push_back(lib::Change::replace(i, element, element));
    }
    for (std::size_t k : merge.dropped) {
        const Py_ssize_t i = lib_texts.element[k];
        changes.push_back(lib::Change::remove(i, json::to_py(lines->at(static_cast<std::size_t>(i), scratch))));
    }
    const common::tk::BoxList message = merge_message(lib_texts, merge);
    // The library as read is done with: the writer reads the file afresh,
    // and on a large library the memory is better left to it.
    lines.reset();
    lib_texts = LibraryTexts();
    std::optional<lib::Outcome> out =
        lib::apply_reporting(run.parent, run.app.attr("json_file"), changes, "重複統合の保存に失敗しました: ",
                             [] { return std::string("もう一度類似チェックを実行してください。"); });
    if (!out) return false;
    lines = out->written;
    lib_texts = library_texts(*lines);
    common::tk::show_info("重複統合", message, run.parent);
    call_reload(run.reload_callback);
    return true;
}

// Starts the grouping of the targets on a worker; the poll goes on.
void start_grouping(ProgressState& s, check::TextBatch targets) {
    const std::size_t count = targets.size();
    s.label.attr("configure")("text"_a = std::string(kRunning) + "（対象 " + std::to_string(count) + " 件）");
    s.bar.attr("configure")("maximum"_a = count, "value"_a = 0);
    auto job = std::make_shared<GroupingJob>();
    job->texts = std::move(targets);
    job->threshold = s.run.threshold;
    s.job = job;
    s.worker = std::make_unique<Worker>(job->cancel, [job] { group(*job); });
    set_timer(s, s.poll_timer, std::to_string(kPollMs));
}

// The library has been read: the merge is written, and the targets go to
// the grouping, or the run ends with its message.
void on_read(ProgressState& s) {
    const std::shared_ptr<ReadJob> read = std::move(s.reading);
    Run& run = s.run;
    parent_or_root(run);
    std::shared_ptr<const lib::Lines> lines = std::move(read->lines);
    LibraryTexts lib_texts = std::move(read->texts);
    check::Merge merge = std::move(read->merge);
    if (!read->plain) {
        if (auto error = read_on_tk_thread(run.app.attr("json_file"), lines)) {
            const py::object parent = run.parent;
            end_run(s, [parent, error] { common::tk::report_error(parent, "データの読み込みに失敗しました: ", *error); });
            return;
        }
        lib_texts = library_texts(*lines);
        merge = check::exact_duplicates(lib_texts.texts);
    }
    if (!merge.dropped.empty()) {
        if (!merge_exact_duplicates(run, lines, lib_texts, merge)) return end_run(s, {});
        // Stopped while its message was shown: the merge stays written.
        if (!common::tk::window_open(s.win)) return;
        parent_or_root(run);
    }
    const std::vector<std::size_t> targets = check::long_enough(lib_texts.texts, run.min_chars);
    if (targets.size() < 2) {
        const py::object parent = run.parent;
        const std::string message = "対象単語（" + std::to_string(run.min_chars) + "文字以上）が2件未満のためチェックできません";
        end_run(s, [parent, message] { common::tk::show_info("結果", message, parent); });
        return;
    }
    for (std::size_t k : targets) run.target_element.push_back(lib_texts.element[k]);
    run.lines = std::move(lines);
    check::TextBatch picked = check::pick(lib_texts.texts, targets);
    lib_texts = LibraryTexts();   // its texts are in `picked` now
    start_grouping(s, std::move(picked));
}

void poll(ProgressState& s) {
    if (s.reading) {
        if (!s.reading->done.load(std::memory_order_acquire)) {
            set_timer(s, s.poll_timer, std::to_string(kPollMs));
            return;
        }
        s.worker.reset();
        on_read(s);
        return;
    }
    if (!s.job->done.load(std::memory_order_acquire)) {
        s.bar.attr("configure")("value"_a = s.job->progress.load(std::memory_order_relaxed));
        set_timer(s, s.poll_timer, std::to_string(kPollMs));
        return;
    }
    const Run run = s.run;
    const std::shared_ptr<GroupingJob> job = s.job;
    end_run(s, [run, job] { finish(run, *job); });
}

void on_stop(ProgressState& s) { s.win.attr("destroy")(); }

void show_progress(ProgressState& s) {
    s.win.attr("deiconify")();
    s.win.attr("lift")();
}

// Opens the progress window and starts reading the library on a worker.
void start_run(Run run) {
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<ProgressState>({run.app.attr("root"), kProgressTitle});
    py::object win = st->win;
    win.attr("withdraw")();
    win.attr("resizable")(false, false);
    st->label = tk.attr("Label")(win, "text"_a = kRunning, "font"_a = common::tk::font(10), "name"_a = "status");
    st->label.attr("pack")("padx"_a = 16, "pady"_a = py::make_tuple(14, 6));
    st->bar = common::tk::ttk().attr("Progressbar")(win, "orient"_a = "horizontal", "length"_a = 320,
                                                    "mode"_a = "determinate", "maximum"_a = 1, "name"_a = "bar");
    st->bar.attr("pack")("padx"_a = 16, "pady"_a = 4);
    tk.attr("Button")(win, "text"_a = "中止", "width"_a = 10, "name"_a = "stop",
                      "command"_a = common::tk::handler(st, on_stop))
        .attr("pack")("pady"_a = py::make_tuple(6, 12));
    common::tk::on_close(*st, on_stop);

    const py::object json_file = run.app.attr("json_file");
    st->run = std::move(run);
    auto reading = std::make_shared<ReadJob>();
    // A path the worker cannot take is left to the interpreter, which reports it.
    common::error_text_of([&] { reading->path = common::fspath(json_file); });
    st->reading = reading;
    st->worker = std::make_unique<Worker>(reading->cancel, [reading] { read_plain(*reading); });
    if (common::tk::slow_file(json_file))
        show_progress(*st);
    else
        common::tk::after(*st, kShowProgressAfterMs, show_progress);
    make_timer(*st, &ProgressState::poll_timer, poll);
    set_timer(*st, st->poll_timer, std::to_string(kPollMs));
}

void show_similarity_check_window(py::object self, py::object reload_callback, py::object parent) {
    Run run;
    run.shelf = self;
    run.app = self.attr("app");
    run.parent = parent.is_none() ? run.app.attr("root") : parent;
    run.reload_callback = reload_callback;
    run.skip_file = skip_list_path(run.app.attr("json_file"));

    const SkipRead remembered = read_skip_list(run.skip_file);
    if (remembered.unreadable)
        common::console("類似スキップリストを読み込めませんでした（空として扱います）: " + remembered.reason);
    if (!remembered.list.sets.empty() &&
        common::tk::ask_yes_no("スキップ済みグループあり",
                               "前回の類似チェックでスキップしたグループが " + std::to_string(remembered.list.sets.size()) +
                                   " 件保存されています。\n\n"
                                   "スキップリストをクリアして全グループを再チェックしますか？\n"
                                   "（「いいえ」の場合はスキップ済みグループを除外してチェックします）",
                               run.parent, "no") &&
        !clear_skip_list_reporting(run.skip_file, run.parent))
        return;

    py::object params = self.attr("_ask_similarity_params")(run.parent);
    if (params.is_none()) return;
    const py::tuple pair(params);
    if (pair.size() != 2) common::raise_value_error("_ask_similarity_params must give two values");
    run.min_chars = common::py_int(pair[0]).cast<long long>();
    run.threshold = pair[1].cast<double>();
    // Python's round(): its half-to-even rounding and its text of the result.
    run.percent = common::to_str(py::module_::import("builtins").attr("round")(run.threshold * 100.0));
    start_run(std::move(run));
}

}  // namespace

void define_similarity_check(LoreShelfClass& cls) {
    cls.def("_ask_similarity_params", &ask_similarity_params, py::arg("parent") = py::none());
    cls.def("show_similarity_check_window", &show_similarity_check_window, py::arg("reload_callback") = py::none(),
            py::arg("parent") = py::none());
}
