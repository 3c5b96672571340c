#include "widgets/phone_chat_input.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QToolButton>

namespace {
constexpr int kIconSide = 26;
constexpr int kRowHeight = 40;
constexpr int kBarRadius = 6;
const QColor kHeldFill = AppTheme::argb(0xFFC7C7C7);

QToolButton *iconButton(QWidget *parent, const QString &name) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(kIconSide, kIconSide));
    b->setFixedSize(kRowHeight, kRowHeight);
    return b;
}

void setIcon(QToolButton *b, Icons::Kind kind, const QString &what) {
    b->setIcon(Icons::icon(kind, kIconSide, AppTheme::light.textPrimary));
    b->setToolTip(what);
    b->setAccessibleName(what);
}
}  // namespace

PhoneChatInput::PhoneChatInput(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("phoneChatInput"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::mutedFill);
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    voice_ = iconButton(this, QStringLiteral("voiceToggle"));
    row->addWidget(voice_, 0, Qt::AlignBottom);

    middle_ = new QStackedWidget(this);
    field_ = new QPlainTextEdit(middle_);
    field_->setObjectName(QStringLiteral("phoneInputField"));
    field_->setAccessibleName(QStringLiteral("消息输入框"));
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;border:none;"
                                         "border-radius:%1px;padding:4px;}")
                              .arg(kBarRadius));
    hold_ = new HoldToTalkBar(this, middle_);
    middle_->addWidget(field_);
    middle_->addWidget(hold_);
    middle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row->addWidget(middle_, 1);

    emoji_ = iconButton(this, QStringLiteral("emojiToggle"));
    more_ = iconButton(this, QStringLiteral("moreToggle"));
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("phoneSendButton"));
    send_->setAccessibleName(QStringLiteral("发送"));
    send_->setToolTip(QStringLiteral("发送"));
    send_->setFixedHeight(kRowHeight - 6);
    send_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                        "border-radius:%2px;padding:0 12px;}")
                             .arg(AppTheme::light.accent.name())
                             .arg(kBarRadius));
    row->addWidget(emoji_, 0, Qt::AlignBottom);
    row->addWidget(more_, 0, Qt::AlignBottom);
    row->addWidget(send_, 0, Qt::AlignBottom);

    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        ++recSeconds_;
        Q_EMIT holdProgress();
    });
    connect(voice_, &QToolButton::clicked, this, [this] {
        setVoiceMode(!voiceMode_);
        Q_EMIT panelToggled(Panel::none);
    });
    connect(emoji_, &QToolButton::clicked, this, [this] { Q_EMIT panelToggled(Panel::emoji); });
    connect(more_, &QToolButton::clicked, this, [this] { Q_EMIT panelToggled(Panel::more); });
    connect(send_, &QPushButton::clicked, this, [this] {
        const QString t = text().trimmed();
        if (!t.isEmpty()) {
            Q_EMIT sendRequested(t);
        }
    });
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        _fitField();
        _sync();
    });
    _fitField();
    _sync();
}

void PhoneChatInput::setVoiceMode(bool on) {
    if (voiceMode_ == on) {
        return;
    }
    if (!on && recording_) {
        releaseHold(true);
    }
    voiceMode_ = on;
    _sync();
    if (on) {
        hold_->setFocus();
    } else {
        field_->setFocus();
    }
    Q_EMIT voiceModeChanged(on);
}

void PhoneChatInput::setPanel(Panel panel) {
    panel_ = panel;
    _sync();
}

bool PhoneChatInput::hasText() const {
    return !field_->toPlainText().trimmed().isEmpty();
}

QString PhoneChatInput::text() const {
    return field_->toPlainText();
}

void PhoneChatInput::setText(const QString &text) {
    field_->setPlainText(text);
    field_->moveCursor(QTextCursor::End);
}

void PhoneChatInput::appendText(const QString &text) {
    setText(field_->toPlainText() + text);
}

void PhoneChatInput::removeLastCharacter() {
    const QString t = field_->toPlainText();
    if (t.isEmpty()) {
        return;
    }
    // One user-perceived character: a whole emoji with its modifiers.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    setText(t.left(start < 0 ? 0 : start));
}

void PhoneChatInput::pressHold() {
    if (recording_ || !voiceMode_) {
        return;
    }
    recording_ = true;
    cancelZone_ = false;
    recSeconds_ = 0;
    ticker_.start();
    hold_->update();
    Q_EMIT holdStarted();
    Q_EMIT holdProgress();
}

void PhoneChatInput::moveHold(int upwards) {
    if (!recording_) {
        return;
    }
    const bool zone = upwards > kCancelDistance;
    if (zone != cancelZone_) {
        cancelZone_ = zone;
        hold_->update();
        Q_EMIT holdProgress();
    }
}

void PhoneChatInput::releaseHold(bool interrupted) {
    if (!recording_) {
        return;
    }
    const bool cancelled = interrupted || cancelZone_;
    recording_ = false;
    cancelZone_ = false;
    recSeconds_ = 0;
    ticker_.stop();
    hold_->update();
    Q_EMIT holdEnded(cancelled);
}

void PhoneChatInput::_sync() {
    middle_->setCurrentIndex(voiceMode_ ? 1 : 0);
    // A stack is as tall as its tallest page's wish; this one is as tall as
    // the page it shows.
    middle_->setFixedHeight(voiceMode_ ? hold_->height() : field_->height());
    if (voiceMode_) {
        setIcon(voice_, Icons::Kind::keyboard, QStringLiteral("切换到键盘"));
    } else {
        setIcon(voice_, Icons::Kind::mic, QStringLiteral("切换到语音"));
    }
    if (panel_ == Panel::emoji) {
        setIcon(emoji_, Icons::Kind::keyboard, QStringLiteral("收起表情"));
    } else {
        setIcon(emoji_, Icons::Kind::smiley, QStringLiteral("表情"));
    }
    if (panel_ == Panel::more) {
        setIcon(more_, Icons::Kind::close, QStringLiteral("收起更多功能"));
    } else {
        setIcon(more_, Icons::Kind::plus, QStringLiteral("更多功能"));
    }
    const bool showSend = hasText() && !voiceMode_;
    send_->setVisible(showSend);
    more_->setVisible(!showSend);
}

void PhoneChatInput::_fitField() {
    const QFontMetrics fm(field_->font());
    const int lines = std::clamp(int(field_->document()->size().height()), 1, kMaxLines);
    const int frame = 2 * int(field_->document()->documentMargin()) + 10;
    field_->setFixedHeight(lines * fm.lineSpacing() + frame);
    if (!voiceMode_) {
        middle_->setFixedHeight(field_->height());
    }
}

HoldToTalkBar::HoldToTalkBar(PhoneChatInput *input, QWidget *parent)
    : QWidget(parent), input_(input) {
    setObjectName(QStringLiteral("holdToTalkBar"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("按住 说话"));
    setAccessibleDescription(
        QStringLiteral("按住录音，松开发送；按住空格键同样可以录音，Esc 取消"));
    setToolTip(QStringLiteral("按住 说话（或按住空格键）"));
    setFixedHeight(kRowHeight - 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString HoldToTalkBar::label() const {
    return input_->recording() ? QStringLiteral("松开发送 / 上滑取消")
                               : QStringLiteral("按住 说话");
}

QSize HoldToTalkBar::sizeHint() const {
    return {160, kRowHeight - 4};
}

void HoldToTalkBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(AppTheme::light.fieldFocusBorder, 1) : Qt::NoPen);
    p.setBrush(input_->recording() ? kHeldFill : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius, kBarRadius);
    QFont f = font();
    f.setPixelSize(AppTheme::light.labelLarge.pixelSize);
    f.setWeight(QFont::Weight(AppTheme::light.labelLarge.weight));
    p.setFont(f);
    p.setPen(AppTheme::light.textPrimary);
    p.drawText(rect(), Qt::AlignCenter, label());
}

void HoldToTalkBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressY_ = int(event->position().y());
    input_->pressHold();
}

void HoldToTalkBar::mouseMoveEvent(QMouseEvent *event) {
    input_->moveHold(pressY_ - int(event->position().y()));
}

void HoldToTalkBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        input_->releaseHold();
    }
}

void HoldToTalkBar::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        input_->pressHold();
        return;
    }
    if (input_->recording() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Up)) {
        input_->moveHold(PhoneChatInput::kCancelDistance + 1);
        if (event->key() == Qt::Key_Escape) {
            input_->releaseHold(true);
        }
        return;
    }
    if (input_->recording() && event->key() == Qt::Key_Down) {
        input_->moveHold(0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void HoldToTalkBar::keyReleaseEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        input_->releaseHold();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void HoldToTalkBar::focusOutEvent(QFocusEvent *event) {
    // Losing the focus mid-hold (a dialog, another window) interrupts it.
    input_->releaseHold(true);
    QWidget::focusOutEvent(event);
}
