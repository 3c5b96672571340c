#include "widgets/bottom_sheet.h"

#include "theme/app_theme.h"
#include "widgets/focus_trap.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kGripHeight = 20;
constexpr int kCornerRadius = 12;
constexpr int kDimAlpha = 110;
}  // namespace

BottomSheet::BottomSheet(QWidget *page) : QWidget(page), page_(page) {
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    frame_ = new QWidget(this);
    frame_->setObjectName(QStringLiteral("bottomSheetFrame"));
    frame_->setAttribute(Qt::WA_StyledBackground);
    frame_->setStyleSheet(QStringLiteral("#bottomSheetFrame{background:%1;border-top-left-radius:"
                                         "%2px;border-top-right-radius:%2px;}")
                              .arg(AppTheme::light.surface.name())
                              .arg(kCornerRadius));
    auto *col = new QVBoxLayout(frame_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    grip_ = new QWidget(frame_);
    grip_->setObjectName(QStringLiteral("sheetGrip"));
    grip_->setAccessibleName(QStringLiteral("拖动调整高度"));
    grip_->setToolTip(QStringLiteral("拖动调整高度"));
    grip_->setFixedHeight(kGripHeight);
    grip_->setCursor(Qt::SizeVerCursor);
    grip_->installEventFilter(this);
    grip_->hide();
    col->addWidget(grip_);
    panel_ = new QWidget(frame_);
    col->addWidget(panel_, 1);
    page->installEventFilter(this);
    hide();
}

BottomSheet::~BottomSheet() {
    if (returnFocus_) {
        returnFocus_->setFocus(Qt::OtherFocusReason);
    }
}

void BottomSheet::setHeightShare(double share) {
    share_ = share;
    _place();
}

void BottomSheet::setDragRange(double lowest, double highest) {
    lowest_ = lowest;
    highest_ = highest;
    grip_->setVisible(highest > lowest);
}

void BottomSheet::open() {
    returnFocus_ = QApplication::focusWidget();
    _place();
    show();
    raise();
    // The first control that takes the keyboard gets it.
    QWidget *first = FocusTrap::first(panel_);
    (first ? first : this)->setFocus(Qt::PopupFocusReason);
}

void BottomSheet::dismiss() {
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    hide();
    Q_EMIT closed();
    close();
}

void BottomSheet::_place() {
    if (!page_) {
        return;
    }
    setGeometry(page_->rect());
    const int full = height();
    int h = share_ > 0 ? int(full * share_) : frame_->sizeHint().height();
    h = qBound(0, h, full);
    frame_->setGeometry(0, full - h, width(), h);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == page_ && event->type() == QEvent::Resize) {
        _place();
    }
    if (watched == grip_ && highest_ > lowest_ && page_ && page_->height() > 0) {
        if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->buttons() & Qt::LeftButton) {
                const int y = mapFromGlobal(me->globalPosition().toPoint()).y();
                const double share = double(height() - y) / double(height());
                setHeightShare(qBound(lowest_, share, highest_));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
}

void BottomSheet::mousePressEvent(QMouseEvent *event) {
    if (!frame_->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

void BottomSheet::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BottomSheet::focusNextPrevChild(bool next) {
    // Tab cycles through the sheet's own controls only.
    FocusTrap::cycle(panel_, next);
    return true;
}
