#include "platform/linux/insertion/EditableText.h"

#include "platform/linux/insertion/Accessibility.h"

#include <QList>

#include <algorithm>

namespace Insertion {
namespace {

// Qt measures text in UTF-16 units; the toolkits that go through ATK (GTK, Gecko, Chromium)
// take the inserted length in bytes and count offsets in characters.
bool countsUtf16(const QString& toolkit) {
    return toolkit.compare("Qt", Qt::CaseInsensitive) == 0;
}

// Where the text goes: the start of the first selection, which is removed, else the caret.
int insertionPoint(AtspiText* text, AtspiEditableText* editable) {
    GErrorSlot error;
    const int selections = atspi_text_get_n_selections(text, error.out());
    if (!error && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        const std::unique_ptr<AtspiRange, GFree> owned(range);
        if (!error && range && range->start_offset != range->end_offset) {
            const int start = std::min(range->start_offset, range->end_offset);
            const int end = std::max(range->start_offset, range->end_offset);
            if (!atspi_editable_text_delete_text(editable, start, end, error.out()) || error)
                return -1;
            return start;
        }
    }
    const int caret = atspi_text_get_caret_offset(text, error.out());
    return error ? -1 : caret;
}

} // namespace

bool insertAtCaret(AtspiAccessible* field, const QString& toolkit, const QString& text) {
    if (!field || !hasState(field, ATSPI_STATE_EDITABLE))
        return false;
    const GRef<AtspiText> textView(atspi_accessible_get_text_iface(field));
    const GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(field));
    if (!textView || !editable)
        return false;
    const int position = insertionPoint(textView.get(), editable.get());
    if (position < 0)
        return false;

    const bool utf16 = countsUtf16(toolkit);
    const QByteArray utf8 = text.toUtf8();
    const int length = int(utf16 ? text.size() : utf8.size());
    GErrorSlot error;
    if (!atspi_editable_text_insert_text(editable.get(), position, utf8.constData(), length,
                                         error.out()) ||
        error)
        return false;
    // Leave the caret after the new text, as typing would; some toolkits keep it in place.
    const int advance = int(utf16 ? text.size() : text.toUcs4().size());
    atspi_text_set_caret_offset(textView.get(), position + advance, error.out());
    return true;
}

} // namespace Insertion
