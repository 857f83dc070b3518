#pragma once

#include "platform/linux/wayland/WaylandHandles.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// The two ends of a selection's transfer: the data goes through a pipe between the clients.
namespace Wayland::PipeTransfer {

// Writes the bytes and closes the pipe, on the main thread as the reader takes them, so that a
// slow reader never blocks this process.
void write(Fd pipe, const QByteArray& bytes);

// Reads until the writer closes its end; nothing when it takes longer than `wait`.
std::optional<QByteArray> readAll(const Fd& pipe, std::chrono::milliseconds wait);

} // namespace Wayland::PipeTransfer
