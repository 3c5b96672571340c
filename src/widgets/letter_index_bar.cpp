#include "widgets/letter_index_bar.h"

#include "theme/app_style.h"
#include "theme/contacts_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace C = ContactsTheme;

LetterIndexBar::LetterIndexBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("letterIndex"));
    setAccessibleName(QStringLiteral("字母索引"));
    setToolTip(QStringLiteral("按字母跳转"));
    setFixedWidth(C::indexBarWidth);
    setCursor(Qt::PointingHandCursor);
}

QString LetterIndexBar::cells() {
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#");
}

QSize LetterIndexBar::sizeHint() const {
    return {C::indexBarWidth, int(cells().size()) * C::indexCellHeight};
}

void LetterIndexBar::setAvailable(const QSet<QChar> &letters) {
    if (letters != available_) {
        available_ = letters;
        update();
    }
}

QRect LetterIndexBar::cellRect(int i) const {
    const int total = int(cells().size()) * C::indexCellHeight;
    const int top = (height() - total) / 2;
    return {0, top + i * C::indexCellHeight, width(), C::indexCellHeight};
}

QChar LetterIndexBar::letterAt(const QPoint &pos) const {
    const QString all = cells();
    for (int i = 0; i < int(all.size()); ++i) {
        if (cellRect(i).contains(pos)) {
            return all.at(i);
        }
    }
    return {};
}

void LetterIndexBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QFont on = AppStyle::font(C::indexLetter);
    QFont off = on;
    off.setWeight(QFont::Normal);
    const QString all = cells();
    for (int i = 0; i < int(all.size()); ++i) {
        const bool has = available_.contains(all.at(i));
        p.setFont(has ? on : off);
        p.setPen(has ? C::indexLetter.color : C::indexLetterOff);
        p.drawText(cellRect(i), Qt::AlignCenter, QString(all.at(i)));
    }
}

void LetterIndexBar::mousePressEvent(QMouseEvent *event) {
    const QChar c = letterAt(event->position().toPoint());
    if (!c.isNull() && available_.contains(c)) {
        Q_EMIT letterClicked(c);
    }
    event->accept();
}
