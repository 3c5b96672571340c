#include "state/notification_rules.h"

#include "services/setting_service.h"

#include <exception>

namespace {
const QString kMessage = QStringLiteral("notify_message");
const QString kSound = QStringLiteral("notify_sound");
const QString kPreview = QStringLiteral("notify_preview");
}  // namespace

NotificationRules &NotificationRules::instance() {
    static auto *rules = new NotificationRules;  // lives until the process ends
    return *rules;
}

QString NotificationRules::hiddenTitle() {
    return QStringLiteral("汀语");
}

QString NotificationRules::hiddenBody() {
    return QStringLiteral("您有一条新消息");
}

NotificationRules::Decision NotificationRules::decide(const QString &title,
                                                      const QString &body) const {
    Decision d;
    d.show = message_;
    d.sound = message_ && sound_;
    if (preview_) {
        d.title = title;
        d.body = body;
    } else {
        d.title = hiddenTitle();
        d.body = hiddenBody();
    }
    return d;
}

void NotificationRules::apply(const QJsonObject &settings) {
    message_ = SettingService::flag(settings, kMessage, true);
    sound_ = SettingService::flag(settings, kSound, true);
    preview_ = SettingService::flag(settings, kPreview, true);
    Q_EMIT changed();
}

void NotificationRules::set(const QString &key, bool value) {
    if (key == kMessage) {
        message_ = value;
    } else if (key == kSound) {
        sound_ = value;
    } else if (key == kPreview) {
        preview_ = value;
    } else {
        return;
    }
    Q_EMIT changed();
}

QCoro::Task<> NotificationRules::load() {
    try {
        const QJsonObject settings = co_await SettingService::get();
        apply(settings);
    } catch (const std::exception &) {
        // Unknown switches stay as they are: on, unless known otherwise.
    }
}

void NotificationRules::reset() {
    message_ = sound_ = preview_ = true;
    Q_EMIT changed();
}
