#pragma once

#include "services/permission_source.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// The one place where a feature asks for a permission it needs before it
// starts (picture pickers, the voice recorder, the camera), and, when the user
// refuses, explains how to grant it in the system settings.
class PermissionHelper {
public:
    enum class Choice { Cancel, OpenSettings };
    // Shows the refusal dialog over `screen` and completes when it closes.
    // Installed by the screens' layer (PermissionDialog).
    using Prompt = std::function<QCoro::Task<Choice>(QObject *screen, QString title, QString text)>;

    // true when `permission` is usable. A refusal shows the settings dialog
    // over `screen` if it still exists, then answers false; never throws.
    static QCoro::Task<bool> ensure(QPointer<QObject> screen, Permission permission, QString name);
    static QCoro::Task<bool> ensurePhotosPermission(QPointer<QObject> screen);
    static QCoro::Task<bool> ensureMicPermission(QPointer<QObject> screen);
    static QCoro::Task<bool> ensureCameraPermission(QPointer<QObject> screen);

    static QString dialogTitle();
    static QString dialogText(const QString &name);

    // The desktop source unless replaced (tests script refusals with it).
    static void setSource(std::shared_ptr<PermissionSource> source);
    static std::shared_ptr<PermissionSource> source();
    static void setPrompt(Prompt prompt);
};
