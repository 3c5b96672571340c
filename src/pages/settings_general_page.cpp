#include "pages/settings_general_page.h"

#include "pages/settings_page.h"
#include "services/api_exception.h"
#include "state/general_settings.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/input_sheet.h"
#include "widgets/notice.h"

#include <QPointer>
#include <exception>

QString SettingsGeneralPage::userAgreement() {
    return QStringLiteral(
        "欢迎使用 汀语。\n\n本协议是您与 汀语运营方之间关于使用 "
        "汀语服务的协议。请您仔细阅读本协议各条款。\n\n1. "
        "账号注册与使用\n您应当提供真实、准确、合法的注册信息，并妥善保管账号与密码。\n\n2. "
        "服务内容\n汀语提供即时通讯、社交分享、群组聊天等服务。\n\n3. 用户行为规范\n您不得利用 "
        "汀语从事违法违规活动，不得发布违法、有害、虚假信息。\n\n4. "
        "知识产权\n汀语所提供的服务及其内容受相关法律法规保护。\n\n5. "
        "协议变更\n我们有权根据需要修改本协议条款。");
}

QString SettingsGeneralPage::privacyPolicy() {
    return QStringLiteral(
        "我们重视您的隐私。\n\n1. "
        "信息收集\n我们仅收集为您提供服务所必需的信息，包括账号信息、设备信息、使用日志。\n\n2. "
        "信息使用\n收集的信息仅用于提供、维护、改进服务。\n\n3. "
        "信息共享\n除法律法规要求外，我们不会向第三方分享您的个人信息。\n\n4. "
        "信息安全\n我们采用业界通用的安全措施保护您的信息。\n\n5. "
        "您的权利\n您有权访问、更正、删除您的个人信息。\n\n6. "
        "联系我们\n如对本政策有任何疑问，请通过应用内反馈联系我们。");
}

SettingsRow *SettingsGeneralPage::_notOffered(const QString &label, const char *name) {
    auto *row = new SettingsRow(label);
    row->setObjectName(QString::fromLatin1(name));
    connect(row, &SettingsRow::activated, this, [this, label] {
        Notice::show(this, label + QStringLiteral(" 功能开发中"), Notice::timings().notOfferedMs);
    });
    return row;
}

SettingsGeneralPage::SettingsGeneralPage(Router *router, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("通用"), parent), state_(new GeneralSettings(this)) {
    setObjectName(QStringLiteral("settingsGeneralPage"));
    closeOnBack(this, router);

    auto *one = new SettingsGroup;
    SettingsRow::Options danger;
    danger.danger = true;
    auto *clearMessages = new SettingsRow(QStringLiteral("清空所有聊天记录"), danger);
    clearMessages->setObjectName(QStringLiteral("clearMessagesRow"));
    connect(clearMessages, &SettingsRow::activated, this,
            [this] { startDetached(confirmAndClearMessages(), "[settings] "); });
    one->addRow(clearMessages);
    cacheRow_ = new SettingsRow(QStringLiteral("清空缓存"));
    cacheRow_->setObjectName(QStringLiteral("clearCacheRow"));
    connect(cacheRow_, &SettingsRow::activated, this,
            [this] { startDetached(confirmAndClearCache(), "[settings] "); });
    one->addRow(cacheRow_);
    addGroup(one);

    auto *two = new SettingsGroup;
    two->addRow(_notOffered(QStringLiteral("聊天备份"), "backupRow"));
    two->addRow(_notOffered(QStringLiteral("聊天恢复"), "restoreRow"));
    addGroup(two);

    auto *three = new SettingsGroup;
    SettingsRow *language = _notOffered(QStringLiteral("语言"), "languageRow");
    language->setValue(QStringLiteral("简体中文"));
    three->addRow(language);
    SettingsRow *look = _notOffered(QStringLiteral("外观"), "appearanceRow");
    look->setValue(QStringLiteral("跟随系统"));
    three->addRow(look);
    addGroup(three);

    auto *four = new SettingsGroup;
    SettingsRow::Options plain;
    plain.chevron = false;
    versionRow_ = new SettingsRow(QStringLiteral("当前版本"), plain);
    versionRow_->setObjectName(QStringLiteral("versionRow"));
    versionRow_->setFocusPolicy(Qt::TabFocus);
    four->addRow(versionRow_);
    auto *agreement = new SettingsRow(QStringLiteral("用户协议"));
    agreement->setObjectName(QStringLiteral("agreementRow"));
    connect(agreement, &SettingsRow::activated, this,
            [this] { startDetached(showAgreement(QStringLiteral("用户协议")), "[settings] "); });
    four->addRow(agreement);
    auto *policy = new SettingsRow(QStringLiteral("隐私协议"));
    policy->setObjectName(QStringLiteral("policyRow"));
    connect(policy, &SettingsRow::activated, this,
            [this] { startDetached(showAgreement(QStringLiteral("隐私政策")), "[settings] "); });
    four->addRow(policy);
    four->addRow(_notOffered(QStringLiteral("联系我们"), "contactRow"));
    addGroup(four);

    connect(state_, &GeneralSettings::changed, this, &SettingsGeneralPage::_sync);
    state_->loadVersion();
    _sync();
    startDetached(state_->calcCache(), "[settings] ");
}

void SettingsGeneralPage::_sync() {
    cacheRow_->setValue(state_->cacheText());
    const QString version = state_->versionText();
    versionRow_->setValue(version.isEmpty() ? QStringLiteral("—") : version);
}

QCoro::Task<> SettingsGeneralPage::confirmAndClearCache() {
    QPointer<SettingsGeneralPage> self(this);
    QString title = QStringLiteral("清空缓存");
    QString text = QStringLiteral("当前缓存约 ") + state_->cacheText() +
                   QStringLiteral("\n清理后图片/语音/视频会重新从网络加载。");
    QString confirm = QStringLiteral("确定清理");
    QWidget *parent = this;
    const bool yes =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!yes || !self) {
        co_return;
    }
    std::optional<QString> error;
    try {
        co_await state_->clearCache();
    } catch (const std::exception &e) {
        error = ApiException::textOf(e);
    }
    if (!self) {
        co_return;
    }
    Notice::show(this,
                 error ? QStringLiteral("清理失败：") + *error : QStringLiteral("缓存已清理"));
}

QCoro::Task<> SettingsGeneralPage::confirmAndClearMessages() {
    QPointer<SettingsGeneralPage> self(this);
    QString title = QStringLiteral("清空所有聊天记录");
    QString text = QStringLiteral(
        "将删除本机上所有会话的聊天记录，操作不可撤销。\n\n（不影响对方设备和服务器消息）");
    QString confirm = QStringLiteral("确定清空");
    QWidget *parent = this;
    const bool yes =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!yes || !self) {
        co_return;
    }
    try {
        const int n = state_->clearMessages();
        Notice::show(
            this, QStringLiteral("已清空 ") + QString::number(n) + QStringLiteral(" 条本地记录"));
    } catch (const std::exception &e) {
        Notice::show(this, QStringLiteral("清空失败：") + ApiException::textOf(e));
    }
}

QCoro::Task<> SettingsGeneralPage::showAgreement(QString title) {
    QString text = title == QLatin1String("用户协议") ? userAgreement() : privacyPolicy();
    QString button = QStringLiteral("关闭");
    QWidget *parent = this;
    co_await InfoSheet::show(parent, std::move(title), std::move(text), std::move(button), true);
}
