#include "pages/debug_info_page.h"

#include "pages/settings_page.h"
#include "state/debug_info.h"
#include "theme/app_style.h"
#include "theme/settings_icons.h"
#include "theme/settings_theme.h"
#include "utils/async.h"
#include "widgets/notice.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SettingsTheme;

namespace {
QFont monospace() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(S::mono.pixelSize);
    return f;
}
}  // namespace

DebugInfoPage::DebugInfoPage(Router *router, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("调试信息"), parent), state_(new DebugInfo(this)) {
    setObjectName(QStringLiteral("debugInfoPage"));
    closeOnBack(this, router);
    refresh_ = addBarAction(
        SettingsIcons::icon(SettingsIcons::Kind::refresh, S::barIcon, AppTheme::light.textPrimary),
        QStringLiteral("刷新"));
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh_, &QToolButton::clicked, this,
            [this] { startDetached(state_->load(), "[debug] "); });

    addSection(QStringLiteral("设备与权限状态"));
    auto *rowsGroup = new SettingsGroup;
    rowsBox_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(S::rowPadding, S::rowPadding / 2, S::rowPadding,
                                    S::rowPadding / 2);
    rowsGroup->addRow(rowsBox_);
    addGroup(rowsGroup);

    addSection(QStringLiteral("权限引导执行日志"));
    auto *logGroup = new SettingsGroup;
    log_ = new QLabel;
    log_->setObjectName(QStringLiteral("permLog"));
    log_->setWordWrap(true);
    log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log_->setFocusPolicy(Qt::StrongFocus);
    log_->setFont(monospace());
    log_->setContentsMargins(S::rowPadding, S::rowPadding, S::rowPadding, S::rowPadding);
    logGroup->addRow(log_);
    addGroup(logGroup);

    auto *buttons = new QWidget;
    auto *line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    copy_ = new QPushButton(
        SettingsIcons::icon(SettingsIcons::Kind::copy, 16, AppTheme::light.textPrimary),
        QStringLiteral("复制日志"));
    copy_->setObjectName(QStringLiteral("copyLogsButton"));
    copy_->setAccessibleName(copy_->text());
    copy_->setProperty("role", "plain");
    rerun_ = new QPushButton(
        SettingsIcons::icon(SettingsIcons::Kind::replay, 16, AppTheme::light.buttonText),
        QStringLiteral("重新执行权限引导"));
    rerun_->setObjectName(QStringLiteral("rerunButton"));
    rerun_->setAccessibleName(rerun_->text());
    rerun_->setProperty("role", "primary");
    line->addWidget(copy_, 1);
    line->addWidget(rerun_, 1);
    addGroup(buttons);
    connect(copy_, &QPushButton::clicked, this, [this] { startDetached(copyLogs(), "[debug] "); });
    connect(rerun_, &QPushButton::clicked, this,
            [this] { startDetached(rerunGuide(), "[debug] "); });

    connect(state_, &DebugInfo::changed, this, &DebugInfoPage::_sync);
    _sync();
    startDetached(state_->load(), "[debug] ");
}

void DebugInfoPage::_sync() {
    setBusy(state_->loading());
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const DebugInfo::Row &r : state_->rows()) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(r.label);
        label->setFixedWidth(S::debugLabelWidth);
        AppStyle::setTextStyle(label, S::value);
        auto *value = new QLabel(r.value);
        value->setObjectName(QStringLiteral("value:") + r.label);
        value->setAccessibleName(r.label + QStringLiteral(": ") + r.value);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setWordWrap(true);
        AppStyle::setTextStyle(value, S::label);
        row->addWidget(label);
        row->addWidget(value, 1);
        rowsLayout_->addLayout(row);
    }
    const QStringList lines = state_->log();
    log_->setText(lines.isEmpty() ? QStringLiteral("(暂无日志)") : lines.join(QLatin1Char('\n')));
    log_->setAccessibleName(QStringLiteral("权限引导执行日志"));
    log_->setAccessibleDescription(log_->text());
}

QString DebugInfoPage::valueOf(const QString &label) const {
    for (const DebugInfo::Row &r : state_->rows()) {
        if (r.label == label) {
            return r.value;
        }
    }
    return {};
}

QString DebugInfoPage::logText() const {
    return log_->text();
}

QCoro::Task<> DebugInfoPage::copyLogs() {
    QPointer<DebugInfoPage> self(this);
    const QString text = co_await state_->copyText();
    if (!self) {
        co_return;
    }
    QGuiApplication::clipboard()->setText(text);
    Notice::show(this, QStringLiteral("已复制到剪贴板"));
}

QCoro::Task<> DebugInfoPage::rerunGuide() {
    QPointer<DebugInfoPage> self(this);
    rerun_->setEnabled(false);
    Notice::show(this, QStringLiteral("已重置，正在重新执行权限引导…"));
    co_await state_->rerun();
    if (self) {
        rerun_->setEnabled(true);
    }
}
