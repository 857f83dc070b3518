/*
 * Reads and sets the clipboard through data-control events and pipes. The static handlers receive
 * the object as `data` and, while the connection is dispatched, keep the offers, the current
 * selection and our own source up to date. setText() announces a source, whose bytes go out only
 * when send() is called; text() answers from memory while that source lives and otherwise asks the
 * selection's owner through a pipe. cancelled() drops the source, which switches text() back to
 * the offers.
 */
#include "platform/linux/wayland/DataControlClipboard.h"

#include "platform/linux/wayland/PipeTransfer.h"

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace Wayland {
namespace {

// Text types as toolkits ask for them; all served as UTF-8.
constexpr std::array textTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                  "STRING"};

// How long the selection's owner has to answer, and the compositor to confirm a new one.
constexpr std::chrono::milliseconds answerWait{1000};

} // namespace

DataControlClipboard* DataControlClipboard::instance() {
    // Decided on the first call and kept, nullptr included: a protocol or seat that appears later
    // is not noticed.
    static DataControlClipboard* clipboard = []() -> DataControlClipboard* {
        Connection* connection = Connection::instance();
        if (!connection || !connection->dataControl() || !connection->seat())
            return nullptr;
        return new DataControlClipboard(*connection);
    }();
    return clipboard;
}

DataControlClipboard::DataControlClipboard(Connection& connection)
    : m_connection(connection), m_device(zwlr_data_control_manager_v1_get_data_device(
                                    connection.dataControl(), connection.seat())) {
    // Static, because libwayland keeps the pointer to the listener rather than a copy.
    static const zwlr_data_control_device_v1_listener listener = {
        &DataControlClipboard::dataOffer, &DataControlClipboard::selection,
        &DataControlClipboard::finished, &DataControlClipboard::primarySelection};
    zwlr_data_control_device_v1_add_listener(m_device.get(), &listener, this);
    // The current selection is announced at once.
    m_connection.dispatchUntil([this] { return m_selectionKnown; }, answerWait);
}

DataControlClipboard::~DataControlClipboard() = default;

// An offer arrives in steps: this event introduces it, offered() adds its types one by one, and
// selection() or primarySelection() then says what it is for.
void DataControlClipboard::dataOffer(void* data, zwlr_data_control_device_v1*,
                                     zwlr_data_control_offer_v1* proxy) {
    static const zwlr_data_control_offer_v1_listener listener = {&DataControlClipboard::offered};
    auto* self = static_cast<DataControlClipboard*>(data);
    self->m_offers[proxy].proxy.reset(proxy);
    zwlr_data_control_offer_v1_add_listener(proxy, &listener, self);
}

void DataControlClipboard::offered(void* data, zwlr_data_control_offer_v1* proxy,
                                   const char* type) {
    auto* self = static_cast<DataControlClipboard*>(data);
    // A lookup rather than operator[], which would create an entry without a proxy for an unknown
    // offer.
    const auto offer = self->m_offers.find(proxy);
    if (offer != self->m_offers.end())
        offer->second.types.insert(type);
}

void DataControlClipboard::selection(void* data, zwlr_data_control_device_v1*,
                                     zwlr_data_control_offer_v1* proxy) {
    auto* self = static_cast<DataControlClipboard*>(data);
    // The previous selection's offer is no longer valid.
    if (self->m_selection && self->m_selection != proxy)
        self->m_offers.erase(self->m_selection);
    // Null when the clipboard is empty; that is an answer too, so the constructor's wait ends
    // either way.
    self->m_selection = proxy;
    self->m_selectionKnown = true;
}

void DataControlClipboard::primarySelection(void* data, zwlr_data_control_device_v1*,
                                            zwlr_data_control_offer_v1* proxy) {
    // Not used: its offers are only released.
    if (proxy)
        static_cast<DataControlClipboard*>(data)->m_offers.erase(proxy);
}

// The device is of no more use after this event. With everything released, setText() returns false
// and text() finds nothing.
void DataControlClipboard::finished(void* data, zwlr_data_control_device_v1*) {
    auto* self = static_cast<DataControlClipboard*>(data);
    self->m_offers.clear();
    self->m_selection = nullptr;
    self->m_source.reset();
    self->m_device.reset();
}

void DataControlClipboard::send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    // The descriptor is ours to close, and the reader waits for its end; Fd takes over that duty.
    PipeTransfer::write(Fd(fd), static_cast<DataControlClipboard*>(data)->m_text);
}

void DataControlClipboard::cancelled(void* data, zwlr_data_control_source_v1*) {
    static_cast<DataControlClipboard*>(data)->m_source.reset();
}

bool DataControlClipboard::setText(const QString& text) {
    if (!m_device)
        return false;
    static const zwlr_data_control_source_v1_listener listener = {&DataControlClipboard::send,
                                                                  &DataControlClipboard::cancelled};
    // The former source goes away here, so a late `cancelled` meant for it cannot clear the new
    // one.
    m_source.reset(zwlr_data_control_manager_v1_create_data_source(m_connection.dataControl()));
    zwlr_data_control_source_v1_add_listener(m_source.get(), &listener, this);
    // The protocol allows types to be added only before the source becomes the selection.
    for (const char* type : textTypes)
        zwlr_data_control_source_v1_offer(m_source.get(), type);
    // Must be in place before the roundtrip below, during which send() may already be called.
    m_text = text.toUtf8();
    zwlr_data_control_device_v1_set_selection(m_device.get(), m_source.get());
    // The compositor answers with the new selection, or cancels the source when it refuses.
    return m_connection.roundtrip() && m_source != nullptr;
}

std::optional<QString> DataControlClipboard::text() {
    // Fetching our own text through a pipe would need send() to be dispatched while this method
    // waits for the bytes.
    if (m_source)
        return QString::fromUtf8(m_text);
    const auto offer = m_offers.find(m_selection);
    if (!m_selection || offer == m_offers.end())
        return std::nullopt;
    // The first type in our order that the owner offers decides; if its transfer fails, no other
    // is tried.
    for (const char* type : textTypes) {
        if (!offer->second.types.contains(type))
            continue;
        int ends[2];
        // Close-on-exec keeps the ends out of child processes, where an inherited write end would
        // hold back the end of file.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        Fd readEnd(ends[0]);
        Fd writeEnd(ends[1]);
        zwlr_data_control_offer_v1_receive(m_selection, type, writeEnd.get());
        // The request may still sit in the client's buffer; unsent, the owner would never learn of
        // it and the read would time out.
        m_connection.flush();
        // The read ends only when every write end is closed, ours included.
        writeEnd.reset();
        const std::optional<QByteArray> bytes = PipeTransfer::readAll(readEnd, answerWait);
        if (!bytes)
            return std::nullopt;
        return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

} // namespace Wayland
