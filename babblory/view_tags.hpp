// Tags on a Text box, kept to the stretch of text around what is in view.
//
// Tk 8.6 keeps the tag toggles of a line in one list that every tag
// operation walks, and splits and rejoins the line's text at each toggle, so
// tagging every range of one long line costs time that grows with the square
// of its length (a pasted megabyte never finishes). These boxes tag only the
// ranges in the stretch from a margin before the first character in view to
// a margin after the last one, fenced by two marks so that Tk's work stays
// inside it, and tag the stretch afresh when the view leaves it (the box's
// yscrollcommand reports every change of the view). What the user sees is
// tagged exactly as if every range were; a text shorter than the margins is
// tagged whole.
#pragma once

#include "common/py.hpp"

#include <string>
#include <vector>

namespace view_tags {

// One range to tag: character offsets counted the way Tk's "+N chars" counts
// (a character outside the Basic Multilingual Plane is one), and the tag's
// position in the box's tag list.
struct Span {
    long long from = 0, to = 0;
    size_t tag = 0;
};

// Character marks: every occurrence of chars[i] gets tags[i] (a run of the
// same character is one range). The box's yscrollcommand is taken over: it
// passes the fractions on to `scroll_set` (the scrollbar's set) and re-tags
// when the view has left the tagged stretch.
void attach_char_tags(py::handle box, py::object scroll_set, std::vector<std::string> tags, std::u32string chars);

// Given ranges: like attach_char_tags, but the ranges are those set_spans()
// gives last, as offsets from "1.0". A range reaching past the end of the
// text is tagged up to the end, one starting after it not at all.
void attach_span_tags(py::handle box, py::object scroll_set, std::vector<std::string> tags);

// Replaces the ranges of a box of attach_span_tags and tags the stretch in
// view at once. Call it right after the box got its new text: a change of
// the text after this call (the user typing into the box) leaves the tags
// where Tk moved them, and scrolling no longer re-tags until the next call.
// A box that was never attached gets its tags this way too, without
// re-tagging on scroll.
void set_spans(py::handle box, std::vector<std::string> tags, std::vector<Span> spans);

// Tags the stretch around the current view afresh: the box's tags are taken
// off everywhere and put on every range in the stretch. Nothing for a box
// that was never attached.
void refresh(py::handle box);

}  // namespace view_tags
