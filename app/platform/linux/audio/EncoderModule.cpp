#include "platform/linux/audio/EncoderModule.h"

#include "platform/linux/audio/CaptureError.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <chrono>
#include <future>
#include <mutex>

namespace {

using Factory = AudioEncoder* (*)(const char* path, int inputRate, int inputChannels);

struct Loaded {
    Factory factory = nullptr;
    QString error;
};

// The installed module sits in the library folder beside the binary's; a binary in the build tree
// (the application, tests and benchmarks) takes the one built with it. An installed binary never
// looks into the build tree, so nothing placed there can be loaded into it.
QString modulePath() {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString binary = self.canonicalFilePath();
    const QString buildTree = QStringLiteral(PARLINO_BUILD_TREE "/");
    if (binary.startsWith(buildTree))
        return QStringLiteral(PARLINO_AAC_MODULE_BUILT);
    // Latin-1, unlike QStringLiteral's UTF-16: the package test finds the path in the binary.
    return QFileInfo(binary).absolutePath() + QLatin1String("/" PARLINO_AAC_MODULE_INSTALLED);
}

Loaded load() {
    const QString path = modulePath();
    // Kept for the life of the process: encoders made by it may outlive any owner of the handle.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, QStringLiteral("The audio encoder could not be loaded: %1")
                             .arg(QString::fromLocal8Bit(dlerror()))};
    auto factory = reinterpret_cast<Factory>(dlsym(handle, "parlino_create_aac_encoder"));
    if (!factory)
        return {nullptr, QStringLiteral("The audio encoder module %1 has no encoder").arg(path)};
    return {factory, {}};
}

std::shared_future<Loaded> loading() {
    static std::mutex mutex;
    static std::shared_future<Loaded> future;
    const std::lock_guard lock(mutex);
    if (!future.valid())
        future = std::async(std::launch::async, load).share();
    return future;
}

} // namespace

namespace EncoderModule {

void prepare() {
    loading();
}

bool ready() {
    return loading().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::unique_ptr<AudioEncoder> createAac(const QString& path, int inputRate, int inputChannels) {
    const Loaded& loaded = loading().get();
    if (!loaded.factory)
        throw CaptureError(loaded.error);
    return std::unique_ptr<AudioEncoder>(
        loaded.factory(path.toUtf8().constData(), inputRate, inputChannels));
}

} // namespace EncoderModule
