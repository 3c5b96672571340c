#include "widgets/busy_button.h"

#include "theme/app_theme.h"
#include "widgets/progress_ring.h"

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , label_(text)
    , ring_(new ProgressRing(this, AppTheme::light.buttonText)) {
    setAccessibleName(text);
    setProperty("role", "primary");
    setProperty("shape", "pill");
    setFixedHeight(AppTheme::session.pillButtonHeight);
    setCursor(Qt::PointingHandCursor);
    ring_->hide();
}

void BusyButton::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    setText(busy ? QString() : label_);
    ring_->setVisible(busy);
    if (busy) {
        setEnabled(false);
    }
}

void BusyButton::setCompact(int height) {
    setProperty("shape", QVariant());
    setFixedHeight(height);
    // The widget's own rule wins over the application's pill height.
    setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; border-radius: %1px; }")
                      .arg(AppTheme::light.buttonRadius));
}

void BusyButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}
