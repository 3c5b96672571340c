#include "widgets/sheet.h"

#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "theme/desktop_icons.h"
#include "widgets/focus_trap.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

// The dimmed layer under a sheet: covers the whole window, follows its size,
// and a click on it dismisses the sheet.
class SheetBackdrop : public QWidget {
public:
    SheetBackdrop(QWidget *window, Sheet *sheet) : QWidget(window), sheet_(sheet) {
        setObjectName(QStringLiteral("sheetBackdrop"));
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            if (sheet_) {
                sheet_->_place();
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::sheetScrim);
        if (!sheet_ || !sheet_->isVisible()) {
            return;
        }
        // A soft edge: rings of faint shadow growing out of the card.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::sheetShadow);
        const QRectF card = QRectF(sheet_->geometry());
        const int drop = AppTheme::sheetShadowStep;
        for (int i = AppTheme::sheetShadowSpread; i > 0; i -= AppTheme::sheetShadowStep) {
            const QRectF ring = card.adjusted(-i, -i + drop, i, i + drop);
            p.drawRoundedRect(ring, AppTheme::dialogRadius + i, AppTheme::dialogRadius + i);
        }
    }

    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (sheet_ && event->button() == Qt::LeftButton) {
            sheet_->reject();
        }
    }

private:
    QPointer<Sheet> sheet_;
};

Sheet::Sheet(QWidget *parent) : QDialog(parent) {
    auto *col = new QVBoxLayout(this);
    // Top and right are tighter: the close button sits in the corner.
    col->setContentsMargins(AppTheme::sheetPadding, AppTheme::sheetCornerInset,
                            AppTheme::sheetCornerInset, AppTheme::sheetPadding);
    col->setSpacing(AppTheme::sheetHeaderSpacing);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(AppTheme::sheetHeaderSpacing);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    AppStyle::setTextStyle(title_, AppTheme::sheetTitle);
    head->addWidget(title_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("sheetClose"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setAccessibleName(QStringLiteral("关闭"));
    close_->setIcon(DesktopIcons::icon(DesktopIcons::Kind::close, AppTheme::sheetCloseIcon,
                                       AppTheme::sheetCloseColor));
    close_->setIconSize(QSize(AppTheme::sheetCloseIcon, AppTheme::sheetCloseIcon));
    close_->setFixedSize(AppTheme::sheetCloseButton, AppTheme::sheetCloseButton);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setAutoRaise(true);
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px;"
                                         " background: transparent; }"
                                         "QToolButton:hover, QToolButton:focus { background: %2; }")
                              .arg(AppTheme::sheetCloseButton / 2)
                              .arg(AppStyle::css(AppTheme::sheetCloseHover)));
    head->addWidget(close_, 0, Qt::AlignTop);
    col->addLayout(head);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("sheetBody"));
    col->addWidget(body_, 1);
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    focusGuard_ = connect(qApp, &QApplication::focusChanged, this, &Sheet::_onFocusChanged);
}

Sheet::~Sheet() {
    // The widget's own teardown moves the focus; this part is gone by then.
    disconnect(focusGuard_);
    delete backdrop_.data();
    if (returnFocus_ && isVisible()) {
        returnFocus_->setFocus(Qt::OtherFocusReason);
    }
}

void Sheet::setVisible(bool visible) {
    if (visible && isWindow() && !isVisible()) {
        QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
        if (host && host->isVisible()) {
            _embed(host);
        } else {
            // A window of its own: the card is its frame.
            setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        }
    }
    if (!visible && !isWindow() && isVisible()) {
        const QPointer<QWidget> back = returnFocus_;
        QDialog::setVisible(false);
        if (backdrop_) {
            backdrop_->hide();
        }
        if (back) {
            back->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QDialog::setVisible(visible);
    if (visible && !isWindow()) {
        if (backdrop_) {
            backdrop_->show();
            backdrop_->raise();
        }
        raise();
        _place();
        _focusInside();
    }
}

void Sheet::_embed(QWidget *window) {
    QWidget *want = focusWidget();
    QWidget *had = QApplication::focusWidget();
    if (had && had->window() == window) {
        returnFocus_ = had;
    }
    preferred_ = testAttribute(Qt::WA_Resized) ? size() : QSize();
    // Modality belongs to windows; inside one, the backdrop is what blocks.
    setWindowModality(Qt::NonModal);
    setParent(window, Qt::Widget);
    if (!backdrop_) {
        backdrop_ = new SheetBackdrop(window, this);
    }
    if (want && isAncestorOf(want)) {
        want->setFocus(Qt::OtherFocusReason);
    }
}

void Sheet::_place() {
    QWidget *host = parentWidget();
    if (isWindow() || !host || placing_) {
        return;
    }
    placing_ = true;
    QSize want = preferred_.isValid() ? preferred_ : sizeHint();
    want = want.expandedTo(minimumSizeHint()).expandedTo(minimumSize()).boundedTo(maximumSize());
    const QSize room = host->size() - QSize(2 * AppTheme::sheetMargin, 2 * AppTheme::sheetMargin);
    want = want.boundedTo(room.expandedTo(minimumSize()));
    if (want != size()) {
        resize(want);
    }
    move((host->width() - width()) / 2, (host->height() - height()) / 2);
    placing_ = false;
    if (backdrop_) {
        backdrop_->update();
    }
}

void Sheet::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    if (!isWindow() && isVisible() && !placing_) {
        // The dialog resized itself (adjustSize after loading): keep it centred.
        preferred_ = size();
        _place();
    }
}

bool Sheet::event(QEvent *event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && !isWindow() && isVisible() &&
        !preferred_.isValid()) {
        _place();
    }
    return handled;
}

void Sheet::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowTitleChange) {
        title_->setText(windowTitle());
        if (accessibleName().isEmpty() || accessibleName() == title_->accessibleName()) {
            setAccessibleName(windowTitle());
        }
        title_->setAccessibleName(windowTitle());
    }
    QDialog::changeEvent(event);
}

void Sheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::light.surface);
    if (isWindow()) {
        p.drawRect(rect());
    } else {
        p.drawRoundedRect(QRectF(rect()), AppTheme::dialogRadius, AppTheme::dialogRadius);
    }
}

bool Sheet::focusNextPrevChild(bool next) {
    if (isWindow()) {
        return QDialog::focusNextPrevChild(next);
    }
    // The window's focus chain runs through everything under the backdrop.
    FocusTrap::cycle(this, next);
    return true;
}

void Sheet::_focusInside() {
    QWidget *current = QApplication::focusWidget();
    if (current && isAncestorOf(current)) {
        return;
    }
    QWidget *want = focusWidget();
    if (!FocusTrap::mayTakeFocus(this, want)) {
        // The first control of the content, else the close button.
        want = FocusTrap::first(body_);
    }
    (want ? want : close_)->setFocus(Qt::OtherFocusReason);
}

void Sheet::_onFocusChanged(QWidget *old, QWidget *now) {
    if (isWindow() || !isVisible() || !now || now->window() != window() || now == this ||
        isAncestorOf(now)) {
        return;
    }
    // Another sheet over this one owns the focus while it is open.
    for (QWidget *p = now; p; p = p->parentWidget()) {
        if (qobject_cast<Sheet *>(p)) {
            return;
        }
    }
    if (old && isAncestorOf(old)) {
        old->setFocus(Qt::OtherFocusReason);
    } else {
        _focusInside();
    }
}
