#include "platform/linux/insertion/EditableText.h"

#include "platform/linux/insertion/Accessibility.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace Insertion {
namespace {

// A field up to this long is read before writing, so that one that mangles its text while
// refusing ours (a line edit with a length limit cuts its end off) can be put back.
constexpr int snapshotLimit = 100000;

// Qt measures text in UTF-16 units; the toolkits that go through ATK (GTK, Gecko, Chromium)
// take the inserted length in bytes and count offsets in characters.
bool countsUtf16(const QString& toolkit) {
    return toolkit.compare("Qt", Qt::CaseInsensitive) == 0;
}

struct Range {
    int start = 0;
    int end = 0;
};

// The first selection, when something is selected.
std::optional<Range> selection(AtspiText* text) {
    GErrorSlot error;
    const int selections = atspi_text_get_n_selections(text, error.out());
    if (error || selections <= 0)
        return std::nullopt;
    const std::unique_ptr<AtspiRange, GFree> range(atspi_text_get_selection(text, 0, error.out()));
    if (error || !range || range->start_offset == range->end_offset)
        return std::nullopt;
    return Range{std::min(range->start_offset, range->end_offset),
                 std::max(range->start_offset, range->end_offset)};
}

int characterCount(AtspiText* text) {
    GErrorSlot error;
    const int count = atspi_text_get_character_count(text, error.out());
    return error ? -1 : count;
}

std::optional<QString> contents(AtspiText* text, int count) {
    GErrorSlot error;
    const GChars chars(atspi_text_get_text(text, 0, count, error.out()));
    if (error || !chars)
        return std::nullopt;
    return QString::fromUtf8(chars.get());
}

// Puts back what the field held, and the selection the user had.
void restore(AtspiText* text, AtspiEditableText* editable, const std::optional<QString>& before,
             std::optional<Range> selected) {
    GErrorSlot error;
    if (before && contents(text, characterCount(text)) != before)
        atspi_editable_text_set_text_contents(editable, before->toUtf8().constData(), error.out());
    if (selected)
        atspi_text_set_selection(text, 0, selected->start, selected->end, error.out());
}

} // namespace

Insert insertAtCaret(AtspiAccessible* field, const QString& toolkit, const QString& text) {
    // Qt writes into a read-only field all the same.
    if (!field || !isEditable(field))
        return Insert::unsupported;
    const GRef<AtspiText> textView(atspi_accessible_get_text_iface(field));
    const GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(field));
    if (!textView || !editable)
        return Insert::unsupported;

    GErrorSlot error;
    const std::optional<Range> selected = selection(textView.get());
    const int caret =
        selected ? selected->end : atspi_text_get_caret_offset(textView.get(), error.out());
    const int before = characterCount(textView.get());
    if (error || caret < 0 || before < 0)
        return Insert::unsupported;
    const std::optional<QString> snapshot =
        before <= snapshotLimit ? contents(textView.get(), before) : std::nullopt;

    const bool utf16 = countsUtf16(toolkit);
    const QByteArray utf8 = text.toUtf8();
    const int length = int(utf16 ? text.size() : utf8.size());
    if (!atspi_editable_text_insert_text(editable.get(), caret, utf8.constData(), length,
                                         error.out()) ||
        error)
        return Insert::unsupported;
    // Toolkits answer yes whatever they did; only the field's length tells.
    if (characterCount(textView.get()) <= before) {
        restore(textView.get(), editable.get(), snapshot, selected);
        return Insert::refused;
    }

    int position = caret;
    if (selected &&
        atspi_editable_text_delete_text(editable.get(), selected->start, selected->end,
                                        error.out()) &&
        !error)
        position = selected->start;
    // Leave the caret after the new text, as typing would; some toolkits keep it in place.
    const int advance = int(utf16 ? text.size() : text.toUcs4().size());
    atspi_text_set_caret_offset(textView.get(), position + advance, error.out());
    return Insert::inserted;
}

} // namespace Insertion
