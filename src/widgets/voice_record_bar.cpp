#include "widgets/voice_record_bar.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

// Bars that light up from the left with the input's loudness.
class VoiceLevelMeter : public QWidget {
public:
    explicit VoiceLevelMeter(QWidget *parent) : QWidget(parent) {
        const auto &v = AppTheme::voiceBar;
        setFixedSize(v.meterWidth, v.meterHeight);
        setAccessibleName(QStringLiteral("音量"));
    }
    void setLevel(double level) {
        const double l = std::clamp(level, 0.0, 1.0);
        if (qAbs(l - level_) > 0.01) {
            level_ = l;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &v = AppTheme::voiceBar;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal w = (width() - (v.meterBars - 1) * v.meterGap) / qreal(v.meterBars);
        const int lit = qRound(level_ * v.meterBars);
        for (int i = 0; i < v.meterBars; ++i) {
            // A gentle wave, so the meter reads as sound rather than a progress bar.
            const qreal shape = 0.45 + 0.55 * qAbs(qSin((i + 1) * 0.9));
            const qreal h = height() * shape;
            p.setBrush(i < lit ? v.meterOn : v.meterOff);
            p.drawRoundedRect(QRectF(i * (w + v.meterGap), (height() - h) / 2, w, h), w / 2, w / 2);
        }
    }

private:
    double level_ = 0;
};

VoiceRecordBar::VoiceRecordBar(QWidget *parent) : QWidget(parent) {
    const auto &v = AppTheme::voiceBar;
    const auto &c = AppTheme::composer;
    setObjectName(QStringLiteral("voiceRecordBar"));
    setAccessibleName(QStringLiteral("正在录制语音消息"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(v.height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(c.padding * 2 + v.dot + c.padding, c.padding, c.padding, c.padding);
    row->setSpacing(c.padding * 2);
    time_ = new QLabel(formatElapsed(0), this);
    time_->setObjectName(QStringLiteral("voiceTime"));
    time_->setAccessibleName(QStringLiteral("录音时长"));
    QFont f = time_->font();
    f.setPixelSize(AppTheme::light.titleMedium.pixelSize);
    time_->setFont(f);
    row->addWidget(time_);
    meter_ = new VoiceLevelMeter(this);
    row->addWidget(meter_);
    row->addStretch();
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("voiceCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消录音"));
    cancel_->setToolTip(QStringLiteral("取消录音 (Esc)"));
    row->addWidget(cancel_);
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("voiceSend"));
    send_->setAccessibleName(QStringLiteral("发送语音消息"));
    send_->setToolTip(QStringLiteral("结束录音并发送 (Enter)"));
    send_->setProperty("role", "primary");
    send_->setDefault(true);
    row->addWidget(send_);
    connect(cancel_, &QPushButton::clicked, this, &VoiceRecordBar::cancelRequested);
    connect(send_, &QPushButton::clicked, this, &VoiceRecordBar::sendRequested);
    ticker_.setInterval(v.tickMs);
    connect(&ticker_, &QTimer::timeout, this, &VoiceRecordBar::_tick);
}

QString VoiceRecordBar::formatElapsed(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void VoiceRecordBar::begin(std::function<qint64()> elapsedMs) {
    elapsed_ = std::move(elapsedMs);
    meter_->setLevel(0);
    _tick();
    ticker_.start();
    show();
    setFocus();
}

void VoiceRecordBar::end() {
    ticker_.stop();
    elapsed_ = nullptr;
    hide();
}

void VoiceRecordBar::setLevel(double level) {
    meter_->setLevel(level);
}

void VoiceRecordBar::_tick() {
    const QString text = formatElapsed(elapsed_ ? elapsed_() : 0);
    if (time_->text() != text) {
        time_->setText(text);
        time_->setAccessibleDescription(text);
    }
}

void VoiceRecordBar::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelRequested();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT sendRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VoiceRecordBar::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    const auto &v = AppTheme::voiceBar;
    const auto &c = AppTheme::composer;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(v.recording);
    p.drawEllipse(QRectF(c.padding * 2, (height() - v.dot) / 2.0, v.dot, v.dot));
}
