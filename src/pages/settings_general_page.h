#pragma once

#include <qcoro/qcorotask.h>
#include "widgets/settings_rows.h"

class GeneralSettings;
class Router;

// "/settings/general" ("通用"): clearing the chat records and the cache, the
// version and the agreements; backup, restore, language, appearance and
// contact are not offered yet.
class SettingsGeneralPage : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit SettingsGeneralPage(Router *router, QWidget *parent = nullptr);

    GeneralSettings *state() const { return state_; }
    SettingsRow *cacheRow() const { return cacheRow_; }
    SettingsRow *versionRow() const { return versionRow_; }

    QCoro::Task<> confirmAndClearCache();
    QCoro::Task<> confirmAndClearMessages();
    QCoro::Task<> showAgreement(QString title);

    static QString userAgreement();
    static QString privacyPolicy();

private:
    void _sync();
    SettingsRow *_notOffered(const QString &label, const char *name);

    GeneralSettings *state_;
    SettingsRow *cacheRow_ = nullptr;
    SettingsRow *versionRow_ = nullptr;
};
