#pragma once

#include "platform/linux/wayland/WaylandConnection.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace Wayland {

// The seat's clipboard through the wlr data-control protocol, which KWin and wlroots offer to
// any client: a background program's QClipboard reaches no other application on Wayland, since
// the compositor gives the selection only to the client with the keyboard focus.
class DataControlClipboard {
public:
    // The clipboard of the shared connection's seat; nullptr when the compositor lacks the
    // protocol or a seat.
    static DataControlClipboard* instance();

    explicit DataControlClipboard(Connection& connection);
    ~DataControlClipboard();
    DataControlClipboard(const DataControlClipboard&) = delete;
    DataControlClipboard& operator=(const DataControlClipboard&) = delete;

    // Offers the text as the selection until another client replaces it; whether the
    // compositor made it the selection.
    bool setText(const QString& text);
    // The selection's text; nothing when it holds none or its owner does not answer in time.
    std::optional<QString> text();
    // Whether the selection is still the text this process set.
    bool ownsSelection() const { return m_source != nullptr; }

private:
    struct Offer {
        Owned<zwlr_data_control_offer_v1> proxy;
        std::set<std::string> types;
    };

    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*);
    static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*);
    static void finished(void* data, zwlr_data_control_device_v1*);
    static void primarySelection(void* data, zwlr_data_control_device_v1*,
                                 zwlr_data_control_offer_v1*);
    static void offered(void* data, zwlr_data_control_offer_v1*, const char* type);
    static void send(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd);
    static void cancelled(void* data, zwlr_data_control_source_v1*);

    Connection& m_connection;
    Owned<zwlr_data_control_device_v1> m_device;
    Owned<zwlr_data_control_source_v1> m_source;
    QByteArray m_text; // what m_source serves, in UTF-8
    // Offers announced but not yet named as a selection, and the current selection's.
    std::map<zwlr_data_control_offer_v1*, Offer> m_offers;
    zwlr_data_control_offer_v1* m_selection = nullptr;
    bool m_selectionKnown = false;
};

} // namespace Wayland
