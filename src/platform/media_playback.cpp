#include "platform/media_playback.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>

namespace {

// Beside the program in the build tree and when installed alike: every
// program sits one folder below the root that holds the module's folder.
QString modulePath() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../" TOVI_MEDIA_MODULE_DIR "/libtovi_media.so");
}

const media::Factory *loadModule() {
    QLibrary module(modulePath());
    if (!module.load()) {
        qWarning().noquote() << "[media] no sound or video:" << module.errorString();
        return nullptr;
    }
    using Entry = const media::Factory *(*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve("tovi_media_factory"));
    if (!entry) {
        qWarning().noquote() << "[media] no sound or video:" << module.errorString();
        return nullptr;
    }
    // The module stays loaded for the rest of the process.
    return entry();
}

}  // namespace

const media::Factory *media::factory() {
    static const Factory *const loaded = loadModule();
    return loaded;
}
