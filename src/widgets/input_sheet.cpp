#include "widgets/input_sheet.h"

#include "theme/app_style.h"
#include "theme/settings_theme.h"
#include "widgets/sheet_run.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace S = SettingsTheme;

InputSheet::InputSheet(Options options, QWidget *parent)
    : Sheet(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("inputSheet"));
    setWindowTitle(options_.title);
    setAccessibleName(options_.title);
    setMinimumWidth(AppTheme::dialogMinWidth + 40);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacingSmall);
    if (options_.lines > 1) {
        area_ = new QPlainTextEdit(options_.text);
        area_->setObjectName(QStringLiteral("inputArea"));
        area_->setAccessibleName(options_.title);
        area_->setPlaceholderText(options_.hint);
        area_->setTabChangesFocus(true);
        const int lineHeight = area_->fontMetrics().lineSpacing();
        area_->setFixedHeight(lineHeight * options_.lines + 16);
        layout->addWidget(area_);
        connect(area_, &QPlainTextEdit::textChanged, this, &InputSheet::_syncCounter);
    } else {
        line_ = new QLineEdit(options_.text);
        line_->setObjectName(QStringLiteral("inputLine"));
        line_->setAccessibleName(options_.title);
        line_->setPlaceholderText(options_.hint);
        line_->setMinimumHeight(AppTheme::session.fieldHeight);
        if (options_.maxLength > 0) {
            line_->setMaxLength(options_.maxLength);
        }
        layout->addWidget(line_);
        connect(line_, &QLineEdit::textChanged, this, &InputSheet::_syncCounter);
        connect(line_, &QLineEdit::returnPressed, this, &InputSheet::_save);
    }
    auto *under = new QHBoxLayout;
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("inputError"));
    error_->setWordWrap(true);
    AppStyle::setTextStyle(error_, AppTheme::session.error);
    under->addWidget(error_, 1);
    if (options_.maxLength > 0) {
        counter_ = new QLabel;
        counter_->setObjectName(QStringLiteral("inputCounter"));
        AppStyle::setTextStyle(counter_, S::note);
        under->addWidget(counter_, 0, Qt::AlignTop);
    }
    layout->addLayout(under);
    if (!options_.note.isEmpty()) {
        auto *note = new QLabel(options_.note);
        note->setObjectName(QStringLiteral("inputNote"));
        note->setWordWrap(true);
        AppStyle::setTextStyle(note, S::value);
        layout->addWidget(note);
    }
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("inputCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("role", "plain");
    save_ = new QPushButton(QStringLiteral("保存"));
    save_->setObjectName(QStringLiteral("inputSave"));
    save_->setAccessibleName(save_->text());
    save_->setProperty("role", "primary");
    save_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &InputSheet::_save);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    _syncCounter();
    if (line_) {
        line_->selectAll();
        line_->setFocus();
    } else {
        area_->moveCursor(QTextCursor::End);
        area_->setFocus();
    }
}

QString InputSheet::text() const {
    return line_ ? line_->text() : area_->toPlainText();
}

QString InputSheet::error() const {
    return error_->text();
}

void InputSheet::_syncCounter() {
    if (area_ && options_.maxLength > 0 && area_->toPlainText().size() > options_.maxLength) {
        const QSignalBlocker quiet(area_);
        area_->setPlainText(area_->toPlainText().left(options_.maxLength));
        area_->moveCursor(QTextCursor::End);
    }
    if (counter_) {
        counter_->setText(QStringLiteral("%1/%2").arg(text().size()).arg(options_.maxLength));
    }
}

void InputSheet::_save() {
    const QString value = text().trimmed();
    if (options_.check) {
        if (const auto problem = options_.check(value)) {
            error_->setText(*problem);
            error_->setAccessibleName(*problem);
            return;
        }
    }
    error_->clear();
    accept();
}

QCoro::Task<std::optional<QString>> InputSheet::ask(QWidget *parent, Options options) {
    QPointer<InputSheet> sheet =
        new InputSheet(std::move(options), parent ? parent->window() : nullptr);
    // The text is taken when it closes: the sheet is deleted right after.
    auto text = std::make_shared<QString>();
    QObject::connect(sheet, &QDialog::accepted, sheet,
                     [sheet, text] { *text = sheet->text().trimmed(); });
    const int result = co_await runSheet(sheet.data());
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *text;
}

InfoSheet::InfoSheet(const QString &title, const QString &text, const QString &button,
                     bool scrolling, QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("infoSheet"));
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(text);
    setMinimumWidth(AppTheme::dialogMinWidth + 40);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacing);
    if (scrolling) {
        auto *view = new QTextEdit;
        view->setObjectName(QStringLiteral("infoText"));
        view->setReadOnly(true);
        view->setFrameShape(QFrame::NoFrame);
        view->setAccessibleName(title);
        view->setFont(AppStyle::font(S::agreement));
        view->setPlainText(text);
        // Line height 1.6 for every paragraph.
        QTextCursor all(view->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat f;
        f.setLineHeight(S::agreementLineHeight * 100, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(f);
        view->setMinimumSize(420, 320);
        layout->addWidget(view);
    } else {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("infoText"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        AppStyle::setTextStyle(label, AppTheme::light.bodyMedium);
        layout->addWidget(label);
    }
    auto *ok = new QPushButton(button);
    ok->setObjectName(QStringLiteral("infoClose"));
    ok->setAccessibleName(button);
    ok->setProperty("role", "primary");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    ok->setFocus();
}

QCoro::Task<> InfoSheet::show(QWidget *parent, QString title, QString text, QString button,
                              bool scrolling) {
    auto *sheet =
        new InfoSheet(title, text, button, scrolling, parent ? parent->window() : nullptr);
    co_await runSheet(sheet);
}
