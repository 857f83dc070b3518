/*
 * Pairs a wl_buffer with a QImage over the same shared memory, so that what is painted into the
 * image is what the compositor reads. The compositor's release event clears the busy mark and then
 * runs the owner's callback.
 */
#include "platform/linux/wayland/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace Wayland {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, QSize size) {
    // Four bytes a pixel: 400x100 gives a stride of 1600 and 160000 bytes.
    const int stride = size.width() * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(size.height());
    Fd file(::memfd_create("parlino-overlay", MFD_CLOEXEC));
    if (!file || ::ftruncate(file.get(), off_t(bytes)) != 0)
        return nullptr;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // The pool is only needed to create the buffer, which keeps the memory in use on the
    // compositor's side after the pool is destroyed.
    const Owned<wl_shm_pool> pool(wl_shm_create_pool(shm, file.get(), int32_t(bytes)));
    // ARGB8888 in little-endian words is the premultiplied ARGB32 QImage paints.
    Owned<wl_buffer> buffer(wl_shm_pool_create_buffer(pool.get(), 0, size.width(), size.height(),
                                                      stride, WL_SHM_FORMAT_ARGB8888));
    return std::unique_ptr<ShmBuffer>(new ShmBuffer(memory, bytes, size, std::move(buffer)));
}

ShmBuffer::ShmBuffer(void* memory, std::size_t bytes, QSize size, Owned<wl_buffer> buffer)
    : m_memory(memory), m_bytes(bytes),
      m_image(static_cast<uchar*>(memory), size.width(), size.height(), size.width() * 4,
              QImage::Format_ARGB32_Premultiplied),
      m_buffer(std::move(buffer)) {
    static const wl_buffer_listener listener = {&ShmBuffer::released};
    wl_buffer_add_listener(m_buffer.get(), &listener, this);
}

ShmBuffer::~ShmBuffer() {
    // The buffer and the image both refer to the mapping, so they go before it is unmapped.
    m_buffer.reset();
    m_image = QImage();
    ::munmap(m_memory, m_bytes);
}

void ShmBuffer::released(void* data, wl_buffer*) {
    auto* self = static_cast<ShmBuffer*>(data);
    // Cleared before the callback, which may look for a free buffer and should find this one.
    self->m_busy = false;
    if (self->m_onRelease)
        self->m_onRelease();
}

} // namespace Wayland
