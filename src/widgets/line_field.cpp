#include "widgets/line_field.h"

#include "theme/app_theme.h"

#include <QMargins>

namespace {
constexpr int kTrailingGap = 6;
}

LineField::LineField(Icons::Kind icon, const QString &label, QWidget *parent)
    : QWidget(parent), edit_(new QLineEdit(this)) {
    const auto &s = AppTheme::session;
    edit_->setAccessibleName(label);
    edit_->setPlaceholderText(label);
    edit_->addAction(Icons::icon(icon, s.fieldIcon, AppTheme::light.textSecondary),
                     QLineEdit::LeadingPosition);
    setFixedHeight(s.fieldHeight);
    setFocusProxy(edit_);
}

void LineField::setTrailing(QWidget *w) {
    trailing_ = w;
    w->setParent(this);
    w->show();
    place();
}

void LineField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void LineField::place() {
    edit_->setGeometry(rect());
    if (!trailing_) {
        return;
    }
    const QSize hint = trailing_->sizeHint();
    const int h = qMin(hint.height(), height() - 4);
    const int x = width() - hint.width() - kTrailingGap;
    trailing_->setGeometry(x, (height() - h) / 2, hint.width(), h);
    trailing_->raise();
    edit_->setTextMargins(0, 0, hint.width() + kTrailingGap, 0);
}
