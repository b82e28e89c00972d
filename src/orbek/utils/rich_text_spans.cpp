#include "orbek/utils/rich_text_spans.h"

#include <algorithm>
#include <limits>

namespace orbek::richtext {

namespace {

// Stored spans are taken as they come, so their ends may be any 64-bit value: hold sums at the
// limits instead of overflowing.
qint64 addClamped(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

template <typename T> void overrideWith(std::optional<T>& target, const std::optional<T>& given)
{
    if (given)
        target = given;
}

} // namespace

void applyFormatToRange(CanvasElement& element, qint64 start, qint64 end, const SpanFormat& format)
{
    if (start >= end || start < 0)
        return;
    end = std::min<qint64>(end, element.content.size());

    std::vector<RichSpan> spans;
    spans.reserve(element.richSpans.size() + 2);
    for (const RichSpan& span : element.richSpans) {
        if (span.end > start && span.start < end) {
            if (span.start < start) {
                RichSpan before = span;
                before.end = start;
                spans.push_back(before);
            }
            RichSpan inside = span;
            inside.start = std::max(span.start, start);
            inside.end = std::min(span.end, end);
            overrideWith(inside.bold, format.bold);
            overrideWith(inside.italic, format.italic);
            overrideWith(inside.underline, format.underline);
            overrideWith(inside.color, format.color);
            spans.push_back(inside);
            if (span.end > end) {
                RichSpan after = span;
                after.start = end;
                spans.push_back(after);
            }
        } else {
            spans.push_back(span);
        }
    }

    // Characters of the range that no span covers get a span of their own with the given overrides.
    if (start < end) {
        std::vector<bool> covered(std::size_t(end - start), false);
        for (const RichSpan& span : spans) {
            if (span.start >= start && span.end <= end) {
                for (qint64 p = span.start; p < span.end; ++p)
                    covered[std::size_t(p - start)] = true;
            }
        }
        for (qint64 p = start; p < end;) {
            if (covered[std::size_t(p - start)]) {
                ++p;
                continue;
            }
            const qint64 runStart = p;
            while (p < end && !covered[std::size_t(p - start)])
                ++p;
            spans.push_back(RichSpan{runStart, p, format.bold, format.italic, format.underline, format.color});
        }
    }

    std::erase_if(spans, [](const RichSpan& s) { return s.overridesNothing() || s.start >= s.end; });
    std::stable_sort(spans.begin(), spans.end(),
                     [](const RichSpan& a, const RichSpan& b) { return a.start < b.start; });

    std::vector<RichSpan> merged;
    merged.reserve(spans.size());
    for (const RichSpan& span : spans) {
        if (!merged.empty() && merged.back().end == span.start && merged.back().sameOverrides(span))
            merged.back().end = span.end;
        else
            merged.push_back(span);
    }
    element.richSpans = std::move(merged);
}

std::optional<bool> checkRangeProperty(const CanvasElement& element, qint64 start, qint64 end,
                                       const std::function<bool(qint64)>& valueAt)
{
    if (start >= end)
        return std::nullopt;
    const qint64 length = element.content.size();
    std::optional<bool> shared;
    // Positions before the text hold no character.
    for (qint64 p = std::max<qint64>(start, 0); p < end && p < length; ++p) {
        const bool value = valueAt(p);
        if (shared && *shared != value)
            return std::nullopt;
        shared = value;
    }
    return shared;
}

namespace {

// The first span in list order that covers position and sets the property decides; else the element.
std::optional<bool> rangeFlag(const CanvasElement& element, qint64 start, qint64 end,
                              std::optional<bool> RichSpan::*property, bool elementValue)
{
    return checkRangeProperty(element, start, end, [&](qint64 p) {
        for (const RichSpan& span : element.richSpans) {
            if (span.covers(p) && span.*property)
                return *(span.*property);
        }
        return elementValue;
    });
}

} // namespace

std::optional<bool> isRangeBold(const CanvasElement& element, qint64 start, qint64 end)
{
    return rangeFlag(element, start, end, &RichSpan::bold, element.isBold);
}

std::optional<bool> isRangeItalic(const CanvasElement& element, qint64 start, qint64 end)
{
    return rangeFlag(element, start, end, &RichSpan::italic, element.isItalic);
}

std::optional<bool> isRangeUnderline(const CanvasElement& element, qint64 start, qint64 end)
{
    return rangeFlag(element, start, end, &RichSpan::underline, element.isUnderline);
}

TextStyle resolvedStyleAt(const CanvasElement& element, qint64 position, const TextStyle& base)
{
    bool bold = element.isBold;
    bool italic = element.isItalic;
    bool underline = element.isUnderline;
    quint32 color = element.textColor;
    for (const RichSpan& span : element.richSpans) {
        if (!span.covers(position))
            continue;
        bold = span.bold.value_or(bold);
        italic = span.italic.value_or(italic);
        underline = span.underline.value_or(underline);
        color = span.color.value_or(color);
    }
    TextStyle style = base;
    style.fontWeight = bold ? 700 : 400;
    style.italic = italic;
    style.underline = underline;
    style.color = color;
    return style;
}

std::vector<TextRun> buildTextSpans(const CanvasElement& element, const TextStyle& base)
{
    const QString& text = element.content;
    if (text.isEmpty())
        return {TextRun{QStringLiteral("Type here"), base}};
    if (element.richSpans.empty())
        return {TextRun{text, base}};

    const qint64 length = text.size();
    // A cut between the two halves of a surrogate pair (an emoji) would draw two broken halves; such
    // a cut moves past the pair, so the character keeps the style of its first unit.
    auto wholeCharacter = [&](qint64 cut) {
        if (cut > 0 && cut < length && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
            return cut + 1;
        return cut;
    };
    std::vector<qint64> cuts{0, length};
    for (const RichSpan& span : element.richSpans) {
        for (const qint64 cut : {span.start, span.end}) {
            if (cut >= 0 && cut <= length)
                cuts.push_back(wholeCharacter(cut));
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<TextRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const qint64 a = cuts[i];
        const qint64 b = std::min(cuts[i + 1], length);
        if (a >= length)
            break;
        runs.push_back(TextRun{text.mid(a, b - a), resolvedStyleAt(element, a, base)});
    }
    if (runs.empty())
        return {TextRun{text, base}};
    return runs;
}

void adjustSpansForEdit(CanvasElement& element, qint64 start, qint64 deleted, qint64 inserted)
{
    if (start < 0 || deleted < 0 || inserted < 0)
        return;
    if (deleted == 0 && inserted == 0)
        return;
    const qint64 shift = inserted - deleted;
    const qint64 deletedEnd = addClamped(start, deleted);
    const qint64 afterInserted = addClamped(start, inserted);

    std::vector<RichSpan> kept;
    kept.reserve(element.richSpans.size());
    for (RichSpan& span : element.richSpans) {
        qint64 s = span.start;
        qint64 e = span.end;
        if (deleted == 0) {
            if (s >= start)
                s = addClamped(s, shift);
            if (e > start)
                e = addClamped(e, shift);
        } else if (e <= start) {
            // wholly before the edit
        } else if (s >= deletedEnd) {
            s = addClamped(s, shift);
            e = addClamped(e, shift);
        } else {
            // The span reaches into the deleted text. One that started inside it now starts at the
            // edit's start, never before: it must not take in characters it did not cover.
            if (s >= start)
                s = start;
            e = e > deletedEnd ? addClamped(e, shift) : afterInserted;
        }
        span.start = s;
        span.end = e;
        if (s < e && s >= 0)
            kept.push_back(span);
    }
    element.richSpans = std::move(kept);
}

void adjustSpansForEdit(CanvasElement& element, const QString& oldText, const QString& newText, qint64 caret)
{
    if (element.richSpans.empty())
        return;
    const qint64 oldLength = oldText.size();
    const qint64 newLength = newText.size();
    const qint64 diff = newLength - oldLength;
    if (diff == 0)
        return;
    const qint64 inserted = std::max<qint64>(diff, 0);
    const qint64 deleted = std::max<qint64>(-diff, 0);

    const qint64 shorter = std::min(oldLength, newLength);
    qint64 prefix = 0;
    while (prefix < shorter && oldText.at(prefix) == newText.at(prefix))
        ++prefix;
    qint64 suffix = 0;
    while (suffix < shorter && oldText.at(oldLength - 1 - suffix) == newText.at(newLength - 1 - suffix))
        ++suffix;

    // Where a pure insertion or deletion of this size could have happened and give newText.
    qint64 low = std::max<qint64>(0, oldLength - deleted - suffix);
    qint64 high = std::min(prefix, oldLength - deleted);
    if (low > high) {
        // Not a pure insertion or deletion (a selection replaced by typing or a paste): keep the
        // caret's reading, held within the stretch where the two texts differ.
        low = prefix;
        high = oldLength - deleted - std::min(suffix, shorter - prefix);
    }
    const qint64 start = diff > 0 ? std::max<qint64>(0, caret - diff) : caret;
    adjustSpansForEdit(element, std::clamp(start, low, high), deleted, inserted);
}

} // namespace orbek::richtext
