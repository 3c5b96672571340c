#include "services/permission_helper.h"

#include "services/desktop_permission_source.h"

#include <QDebug>
#include <exception>

namespace {

std::shared_ptr<PermissionSource> &currentSource() {
    static std::shared_ptr<PermissionSource> source = std::make_shared<DesktopPermissionSource>();
    return source;
}

PermissionHelper::Prompt &currentPrompt() {
    static PermissionHelper::Prompt prompt;
    return prompt;
}

}  // namespace

QString PermissionHelper::dialogTitle() {
    return QStringLiteral("需要权限");
}

QString PermissionHelper::dialogText(const QString &name) {
    return QStringLiteral("此功能需要") + name +
           QStringLiteral("权限。\n\n请前往「设置」打开 tovi 的") + name +
           QStringLiteral("权限后再试。");
}

void PermissionHelper::setSource(std::shared_ptr<PermissionSource> source) {
    currentSource() = source ? std::move(source) : std::make_shared<DesktopPermissionSource>();
}

std::shared_ptr<PermissionSource> PermissionHelper::source() {
    return currentSource();
}

void PermissionHelper::setPrompt(Prompt prompt) {
    currentPrompt() = std::move(prompt);
}

QCoro::Task<bool> PermissionHelper::ensure(QPointer<QObject> screen, Permission permission,
                                           QString name) {
    // Held for the whole call: the source may be replaced meanwhile.
    const std::shared_ptr<PermissionSource> source = currentSource();
    try {
        if (isUsable(co_await source->status(permission))) {
            co_return true;
        }
        if (isUsable(co_await source->request(permission))) {
            co_return true;
        }
    } catch (const std::exception &e) {
        // A failing platform service counts as a refusal; the caller only
        // learns that it cannot go on.
        qInfo().noquote().nospace() << "[permission] check failed: " << e.what();
    }
    const Prompt prompt = currentPrompt();
    if (!screen || !prompt) {
        co_return false;
    }
    const Choice choice = co_await prompt(screen.data(), dialogTitle(), dialogText(name));
    if (choice == Choice::OpenSettings) {
        source->openAppSettings();
    }
    co_return false;
}

QCoro::Task<bool> PermissionHelper::ensurePhotosPermission(QPointer<QObject> screen) {
    return ensure(std::move(screen), Permission::Photos, QStringLiteral("相册"));
}

QCoro::Task<bool> PermissionHelper::ensureMicPermission(QPointer<QObject> screen) {
    return ensure(std::move(screen), Permission::Microphone, QStringLiteral("麦克风"));
}

QCoro::Task<bool> PermissionHelper::ensureCameraPermission(QPointer<QObject> screen) {
    return ensure(std::move(screen), Permission::Camera, QStringLiteral("相机"));
}
