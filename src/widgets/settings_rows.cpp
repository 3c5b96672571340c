#include "widgets/settings_rows.h"

#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/settings_theme.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SettingsTheme;
namespace {

bool activates(const QKeyEvent *e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const {
    return {S::switchWidth, S::switchHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = track.height() / 2;
    p.setPen(hasFocus() ? QPen(S::focusRing, 1.5) : Qt::NoPen);
    p.setBrush(isChecked() ? AppTheme::light.accent : S::switchOff);
    p.drawRoundedRect(track, r, r);
    const qreal m = S::switchKnobMargin;
    const qreal d = track.height() - 2 * m;
    const qreal x = isChecked() ? track.right() - m - d : track.left() + m;
    p.setPen(Qt::NoPen);
    p.setBrush(S::switchKnob);
    p.drawEllipse(QRectF(x, track.top() + m, d, d));
}

SettingsRow::SettingsRow(const QString &label, const Options &options, QWidget *parent)
    : QWidget(parent), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(S::rowHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(S::rowPadding, 0, S::rowPadding, 0);
    row_->setSpacing(S::rowPadding / 2);
    if (!options.icon.isNull()) {
        auto *icon = new QLabel;
        icon->setPixmap(options.icon);
        row_->addWidget(icon);
    }
    auto *text = new QLabel(label);
    text->setObjectName(QStringLiteral("rowLabel"));
    AppStyle::setTextStyle(text, options.danger ? S::dangerLabel : S::label);
    if (options.centred) {
        row_->addStretch(1);
        row_->addWidget(text);
        row_->addStretch(1);
    } else {
        row_->addWidget(text, 1);
    }
    trailingAt_ = row_->count();
    valueLabel_ = new QLabel;
    valueLabel_->setObjectName(QStringLiteral("rowValue"));
    AppStyle::setTextStyle(valueLabel_, S::value);
    valueLabel_->hide();
    row_->addWidget(valueLabel_);
    if (options.chevron && !options.centred) {
        auto *c = new QLabel;
        c->setPixmap(DesktopIcons::pixmap(DesktopIcons::Kind::chevron, S::chevron,
                                          AppTheme::light.textFaint));
        row_->addWidget(c);
    }
    _syncAccessible();
}

void SettingsRow::setValue(const QString &value) {
    value_ = value;
    _syncValue();
    _syncAccessible();
}

void SettingsRow::setTrailing(QWidget *w) {
    row_->insertWidget(trailingAt_, w);
}

void SettingsRow::_syncValue() {
    const QString shown = valueLabel_->fontMetrics().elidedText(
        QString(value_).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
        S::valueMaxWidth);
    valueLabel_->setText(shown);
    valueLabel_->setToolTip(shown == value_ ? QString() : value_);
    valueLabel_->setVisible(!value_.isEmpty());
}

void SettingsRow::_syncAccessible() {
    setAccessibleName(value_.isEmpty() ? label_ : label_ + QLatin1Char(' ') + value_);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        Q_EMIT activated();
    }
}

void SettingsRow::keyPressEvent(QKeyEvent *e) {
    if (activates(e)) {
        Q_EMIT activated();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SettingsRow::paintEvent(QPaintEvent *) {
    if (underMouse() || hasFocus()) {
        QPainter p(this);
        p.fillRect(rect(), S::rowHover);
        if (hasFocus()) {
            p.fillRect(QRect(0, 0, 3, height()), S::focusRing);
        }
    }
}

void SettingsRow::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    _syncValue();
}

SettingsSwitchRow::SettingsSwitchRow(const QString &label, const QString &note, QWidget *parent)
    : QWidget(parent) {
    setMinimumHeight(note.isEmpty() ? S::rowHeight : S::rowNoteHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(S::rowPadding, 0, S::rowPadding, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    auto *text = new QLabel(label);
    text->setObjectName(QStringLiteral("rowLabel"));
    AppStyle::setTextStyle(text, S::label);
    texts->addWidget(text);
    if (!note.isEmpty()) {
        auto *n = new QLabel(note);
        n->setObjectName(QStringLiteral("rowNote"));
        n->setWordWrap(true);
        AppStyle::setTextStyle(n, S::note);
        texts->addWidget(n);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    switch_ = new ToggleSwitch;
    switch_->setAccessibleName(label);
    switch_->setAccessibleDescription(note);
    switch_->setToolTip(label);
    row->addWidget(switch_);
    connect(switch_, &QAbstractButton::clicked, this, &SettingsSwitchRow::turned);
}

bool SettingsSwitchRow::isOn() const {
    return switch_->isChecked();
}

void SettingsSwitchRow::setOn(bool on) {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
}

void SettingsSwitchRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        switch_->isEnabled()) {
        switch_->click();
    }
}

SettingsGroup::SettingsGroup(QWidget *parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void SettingsGroup::addRow(QWidget *row) {
    if (rows_ > 0) {
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QStringLiteral("background: %1; margin-left: %2px;")
                                .arg(AppStyle::css(AppTheme::light.divider))
                                .arg(S::rowPadding));
        layout_->addWidget(line);
    }
    layout_->addWidget(row);
    ++rows_;
}

void SettingsGroup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::light.surface);
    p.drawRoundedRect(QRectF(rect()), S::groupRadius, S::groupRadius);
}

SettingsPageFrame::SettingsPageFrame(const QString &title, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setProperty("settingsPage", true);
    setStyleSheet(QStringLiteral("QWidget[settingsPage=\"true\"] { background: %1; }")
                      .arg(AppStyle::css(AppTheme::light.pageBackground)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("settingsBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(S::barHeight);
    bar->setStyleSheet(
        QStringLiteral("#settingsBar { background: %1; border-bottom: 1px solid %2; }")
            .arg(AppStyle::css(AppTheme::light.appBarBackground),
                 AppStyle::css(AppTheme::light.appBarHairlineColor)));
    bar_ = new QHBoxLayout(bar);
    bar_->setContentsMargins(8, 0, 8, 0);
    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAccessibleName(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setIcon(
        DesktopIcons::icon(DesktopIcons::Kind::back, S::barIcon, AppTheme::light.textPrimary));
    connect(back_, &QToolButton::clicked, this, &SettingsPageFrame::backRequested);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(title_, AppTheme::light.appBarTitle);
    bar_->addWidget(back_);
    bar_->addWidget(title_, 1);
    // Keeps the title centred while the bar has no action at the right.
    barSpacer_ = new QWidget;
    barSpacer_->setFixedWidth(back_->sizeHint().width());
    bar_->addWidget(barSpacer_);
    outer->addWidget(bar);

    body_ = new QStackedWidget;
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setProperty("settingsPage", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(S::pagePadding, S::pagePadding, S::pagePadding, S::pagePadding);
    auto *column = new QWidget;
    column->setMaximumWidth(S::contentMaxWidth);
    content_ = new QVBoxLayout(column);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(S::groupSpacing);
    content_->addStretch(1);
    centre->addWidget(column, 1);
    scroll_->setWidget(page);
    body_->addWidget(scroll_);

    auto *busy = new QWidget;
    busy->setObjectName(QStringLiteral("settingsBusy"));
    busy->setAccessibleName(QStringLiteral("加载中"));
    auto *busyLayout = new QVBoxLayout(busy);
    busyLayout->addStretch(1);
    busyLayout->addWidget(new ProgressRing(busy, AppTheme::light.accent), 0, Qt::AlignHCenter);
    busyLayout->addStretch(1);
    body_->addWidget(busy);
    outer->addWidget(body_, 1);
}

void SettingsPageFrame::keyPressEvent(QKeyEvent *e) {
    // Reaches here only when nothing inside (a sheet, a field) took the key.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back ||
        (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        Q_EMIT backRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SettingsPageFrame::addGroup(QWidget *group) {
    // Before the closing stretch, so that groups stay at the top.
    content_->insertWidget(content_->count() - 1, group);
}

void SettingsPageFrame::addSection(const QString &title) {
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setContentsMargins(S::rowPadding / 2, S::groupSpacing / 2, 0, 0);
    AppStyle::setTextStyle(label, S::sectionTitle);
    addGroup(label);
}

QToolButton *SettingsPageFrame::addBarAction(const QIcon &icon, const QString &tip) {
    auto *b = new QToolButton;
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    barSpacer_->hide();
    bar_->addWidget(b);
    return b;
}

QString SettingsPageFrame::title() const {
    return title_->text();
}

void SettingsPageFrame::setBusy(bool busy) {
    body_->setCurrentIndex(busy ? 1 : 0);
}

bool SettingsPageFrame::isBusy() const {
    return body_->currentIndex() == 1;
}
