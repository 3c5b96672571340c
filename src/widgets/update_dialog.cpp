#include "widgets/update_dialog.h"

#include "theme/app_style.h"
#include "theme/settings_theme.h"
#include "utils/link_text.h"
#include "widgets/sheet_run.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SettingsTheme;

UpdateDialog::UpdateDialog(UpdateOffer offer, QWidget *parent)
    : Sheet(parent), offer_(std::move(offer)) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(offer_.title());
    setAccessibleName(offer_.title());
    const QString text = offer_.text();
    setAccessibleDescription(text);
    setMinimumWidth(AppTheme::dialogMinWidth + 60);
    closeButton()->setVisible(!offer_.forced);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacing);
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("updateText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::RichText);
    // Line height 1.5; the notes are the server's text, shown as text.
    label->setText(
        QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
            .arg(int(S::updateLineHeight * 100))
            .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    AppStyle::setTextStyle(label, S::updateText);
    layout->addWidget(label);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!offer_.forced) {
        later_ = new QPushButton(QStringLiteral("暂不更新"));
        later_->setObjectName(QStringLiteral("updateLater"));
        later_->setAccessibleName(later_->text());
        later_->setProperty("role", "plain");
        buttons->addWidget(later_);
        connect(later_, &QPushButton::clicked, this, [this] {
            UpdateChecker::postpone(offer_.latestBuild);
            Sheet::reject();
        });
    }
    download_ = new QPushButton(QStringLiteral("去下载"));
    download_->setObjectName(QStringLiteral("updateDownload"));
    download_->setAccessibleName(download_->text());
    download_->setProperty("role", "primary");
    download_->setDefault(true);
    buttons->addWidget(download_);
    connect(download_, &QPushButton::clicked, this, [this] {
        // Only an http(s) address is ever handed to the browser.
        LinkText::open(offer_.url);
        if (!offer_.forced) {
            accept();
        }
    });
    layout->addLayout(buttons);
    download_->setFocus();
}

void UpdateDialog::reject() {
    // A forced update cannot be dismissed: not by Esc, the backdrop or a close.
    if (!offer_.forced) {
        Sheet::reject();
    }
}

QCoro::Task<> UpdateDialog::check(QPointer<QWidget> context) {
    const std::optional<UpdateOffer> offer = co_await UpdateChecker::check();
    if (!offer || !context) {
        co_return;
    }
    auto *dialog = new UpdateDialog(*offer, context->window());
    co_await runSheet(dialog);
}
