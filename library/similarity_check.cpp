// The library-wide similarity check: its parameters dialog, the grouping run
// and the similar group review window.
//
// A run asks about the skip list and for its parameters, reads texts.json,
// merges exact duplicates (written through the library writer), and then
// groups the long enough texts on a worker thread: the grouping can take
// seconds on a large library at a low threshold, and the application stays
// usable meanwhile. A small window shows the progress and can stop the run;
// a Tk timer polls the worker and, when it is done, drops the groups the
// user kept before and opens the review window (check_review.cpp) over the
// rest. The worker sees only plain data (similarity::TextBatch) and never
// touches the interpreter; whenever the progress window goes (closed, or
// with the application), the worker is told to stop and is joined.
#include "similarity_check.hpp"

#include "common/files.hpp"
#include "common/library.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;

namespace {

constexpr int kPollMs = 30;
// Quick runs finish before their progress window would show.
constexpr int kShowProgressAfterMs = 200;
constexpr const char* kProgressTitle = "全件類似チェック — 実行中";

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

// Owns the worker thread. Going away stops the grouping and waits for the
// thread, which then ends soon: the grouping polls the cancel flag often.
class Worker {
public:
    explicit Worker(std::shared_ptr<GroupingJob> job) : job_(std::move(job)) {
        GroupingJob* j = job_.get();
        thread_ = std::thread([j] { group(*j); });
    }
    ~Worker() {
        job_->cancel.store(true);
        if (thread_.joinable()) thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    static void group(GroupingJob& job) noexcept {
        try {
            job.groups = similarity::similar_groups(job.texts, job.threshold, &job.cancel, &job.progress);
        } catch (const std::exception& e) {
            job.failure = e.what();
        } catch (...) {
            job.failure = "unknown error";
        }
        job.done.store(true, std::memory_order_release);
    }

    std::shared_ptr<GroupingJob> job_;
    std::thread thread_;
};

// What one run carries from its start to the review window.
struct Run {
    py::object shelf, app, reload_callback, skip_file;
    py::object parent;                       // the window the user acted in: the boxes go over it
    py::list all_data;                       // the library after the merge
    std::vector<Py_ssize_t> target_element;  // target -> position in all_data
    long long min_chars = 0;
    std::string percent;                     // the threshold as entered, e.g. "80"
};

struct ProgressState : common::tk::WindowState {
    Run run;
    std::shared_ptr<GroupingJob> job;
    py::object bar;
    WindowTimer poll_timer;
    std::unique_ptr<Worker> worker;   // last: stopped and joined first
};

void call_reload(const py::object& reload_callback) {
    if (common::truthy(reload_callback)) reload_callback();
}

// Empties the skip list file; false after telling the user it failed.
bool clear_skip_list_reporting(py::handle skip_file, py::handle parent) {
    if (auto error = common::error_text_of([&] { clear_skip_list(skip_file); })) {
        common::tk::show_error("エラー", "スキップリストのクリアに失敗しました: " + *error, parent);
        return false;
    }
    return true;
}

std::vector<std::vector<ReviewMember>> review_groups(const Run& run, const std::vector<std::vector<std::size_t>>& groups) {
    std::vector<std::vector<ReviewMember>> out;
    out.reserve(groups.size());
    for (const std::vector<std::size_t>& group : groups) {
        std::vector<ReviewMember> members;
        for (std::size_t t : group) {
            py::handle element = PyList_GET_ITEM(run.all_data.ptr(), run.target_element[t]);
            members.push_back({*lib::entry_text(element), lib::entry_star(element)});
        }
        out.push_back(std::move(members));
    }
    return out;
}

// What follows the grouping: the groups the skip list does not hide go to
// the review window, or the user is told why there is nothing to review.
void finish(Run run, const GroupingJob& job) {
    // The window the check was started from may have closed while it ran.
    if (!common::tk::window_open(run.parent)) run.parent = run.app.attr("root");
    if (!job.failure.empty()) {
        common::tk::show_error("エラー", "類似チェックに失敗しました: " + job.failure, run.parent);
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
    data.all_data = run.all_data;
    data.skip_file = run.skip_file;
    data.skip = std::move(skip);
    data.groups = review_groups(run, groups);
    open_review_window(std::move(data));
}

void poll(ProgressState& s) {
    if (!s.job->done.load(std::memory_order_acquire)) {
        s.bar.attr("configure")("value"_a = s.job->progress.load(std::memory_order_relaxed));
        set_timer(s, s.poll_timer, std::to_string(kPollMs));
        return;
    }
    s.worker.reset();
    s.win.attr("withdraw")();
    // The window goes, and the run goes on, from the root's idle queue:
    // tkinter tidies up after a timer of this window has run, which fails
    // when the timer destroyed its own window.
    py::object win = s.win;
    const Run run = s.run;
    const std::shared_ptr<GroupingJob> job = s.job;
    s.run.app.attr("root").attr("after_idle")(py::cpp_function([win, run, job]() {
        win.attr("destroy")();
        finish(run, *job);
    }));
}

void on_stop(ProgressState& s) { s.win.attr("destroy")(); }

void show_progress(ProgressState& s) {
    s.win.attr("deiconify")();
    s.win.attr("lift")();
}

// Starts the grouping of the targets and the window that shows it running.
void start_grouping(Run run, check::TextBatch targets, double threshold) {
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<ProgressState>({run.app.attr("root"), kProgressTitle});
    py::object win = st->win;
    win.attr("withdraw")();
    win.attr("resizable")(false, false);
    const std::size_t count = targets.size();
    tk.attr("Label")(win, "text"_a = "類似チェックを実行しています（対象 " + std::to_string(count) + " 件）",
                     "font"_a = py::make_tuple("", 10))
        .attr("pack")("padx"_a = 16, "pady"_a = py::make_tuple(14, 6));
    st->bar = common::tk::ttk().attr("Progressbar")(win, "orient"_a = "horizontal", "length"_a = 320,
                                                    "mode"_a = "determinate", "maximum"_a = count, "name"_a = "bar");
    st->bar.attr("pack")("padx"_a = 16, "pady"_a = 4);
    tk.attr("Button")(win, "text"_a = "中止", "width"_a = 10, "name"_a = "stop",
                      "command"_a = common::tk::handler(st, on_stop))
        .attr("pack")("pady"_a = py::make_tuple(6, 12));
    common::tk::on_close(*st, on_stop);

    st->run = std::move(run);
    st->job = std::make_shared<GroupingJob>();
    st->job->texts = std::move(targets);
    st->job->threshold = threshold;
    st->worker = std::make_unique<Worker>(st->job);
    common::tk::after(*st, kShowProgressAfterMs, show_progress);
    make_timer(*st, &ProgressState::poll_timer, poll);
    set_timer(*st, st->poll_timer, std::to_string(kPollMs));
}

// The library as the check reads it: a missing file is an error here.
std::optional<std::string> read_library(py::handle json_file, py::list& all_data) {
    return common::error_text_of([&] {
        if (!common::path_exists(json_file)) common::json_load(json_file);   // raises the missing file's error
        all_data = lib::read(json_file);
    });
}

std::string merge_message(const LibraryTexts& lib_texts, const py::list& all_data, const check::Merge& merge) {
    std::string message = "完全同一の単語が見つかったため、1件に統合しました。\n削除件数: " +
                          std::to_string(merge.dropped.size()) + "件\n対象単語種類: " +
                          std::to_string(merge.repeated.size()) + "件\n\n統合した単語:";
    for (const auto& [first, count] : merge.repeated) {
        py::handle element = PyList_GET_ITEM(all_data.ptr(), lib_texts.element[first]);
        message += "\n・" + common::to_str(*lib::entry_text(element)) + " : " + std::to_string(count) + "件 → 1件";
    }
    return message;
}

// Merges exact duplicates: every element whose text an earlier element
// bears goes, through the library writer. False when the run must stop
// (the user has been told why); otherwise `all_data` and `lib_texts` are
// the library as written.
bool merge_exact_duplicates(Run& run, LibraryTexts& lib_texts) {
    const check::Merge merge = check::exact_duplicates(lib_texts.texts);
    if (merge.dropped.empty()) return true;
    std::vector<lib::Change> changes;
    changes.reserve(merge.dropped.size());
    for (std::size_t k : merge.dropped) {
        const Py_ssize_t i = lib_texts.element[k];
        changes.push_back(lib::Change::remove(i, PyList_GET_ITEM(run.all_data.ptr(), i)));
    }
    std::optional<lib::Outcome> out =
        lib::apply_reporting(run.parent, run.app.attr("json_file"), changes, "重複統合の保存に失敗しました: ");
    if (!out) return false;
    const std::string message = merge_message(lib_texts, run.all_data, merge);
    run.all_data = out->library;
    lib_texts = library_texts(run.all_data);
    common::tk::show_info("重複統合", message, run.parent);
    call_reload(run.reload_callback);
    return true;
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
    const double threshold = pair[1].cast<double>();
    run.percent = common::to_str(py::module_::import("builtins").attr("round")(threshold * 100.0));

    if (auto error = read_library(run.app.attr("json_file"), run.all_data)) {
        common::tk::show_error("エラー", "データの読み込みに失敗しました: " + *error, run.parent);
        return;
    }
    LibraryTexts lib_texts = library_texts(run.all_data);
    if (!merge_exact_duplicates(run, lib_texts)) return;

    const std::vector<std::size_t> targets = check::long_enough(lib_texts.texts, run.min_chars);
    if (targets.size() < 2) {
        common::tk::show_info("結果", "対象単語（" + std::to_string(run.min_chars) + "文字以上）が2件未満のためチェックできません", run.parent);
        return;
    }
    for (std::size_t k : targets) run.target_element.push_back(lib_texts.element[k]);
    start_grouping(std::move(run), check::pick(lib_texts.texts, targets), threshold);
}

}  // namespace

void define_similarity_check(LoreShelfClass& cls) {
    cls.def("_ask_similarity_params", &ask_similarity_params, py::arg("parent") = py::none());
    cls.def("show_similarity_check_window", &show_similarity_check_window, py::arg("reload_callback") = py::none(),
            py::arg("parent") = py::none());
}
