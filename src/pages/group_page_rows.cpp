#include "pages/group_page_rows.h"

#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "theme/group_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace G = GroupTheme;

namespace GroupPageRows {

QVBoxLayout *card(QVBoxLayout *into) {
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("groupPageCard"));
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#groupPageCard { background: %1; border-radius: %2px; }")
                         .arg(AppStyle::css(AppTheme::light.surface))
                         .arg(G::cardRadius));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(0);
    into->addWidget(c);
    return l;
}

QPushButton *infoRow(QVBoxLayout *card, const QString &title, const char *name, int lines) {
    auto *row = new QPushButton;
    row->setObjectName(QLatin1String(name));
    row->setAccessibleName(title);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(G::phoneRowHeight);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                      "QPushButton:hover, QPushButton:focus { background: %1; }")
                           .arg(AppStyle::css(DesktopTheme::rowHover)));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(G::cardPadding, 6, G::cardPadding, 6);
    auto *t = new QLabel(title);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppStyle::setTextStyle(t, AppTheme::light.bodyLarge);
    auto *v = new QLabel;
    v->setObjectName(QStringLiteral("rowValue"));
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setWordWrap(lines > 1);
    AppStyle::setTextStyle(v, AppTheme::light.bodySmall);
    v->setMaximumHeight(v->fontMetrics().lineSpacing() * lines + 2);
    auto *chevron = new QLabel(QStringLiteral("›"));
    chevron->setObjectName(QStringLiteral("rowChevron"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(t);
    l->addWidget(v, 1);
    l->addWidget(chevron);
    card->addWidget(row);
    return row;
}

QLabel *valueOf(QPushButton *row) {
    return row->findChild<QLabel *>(QStringLiteral("rowValue"));
}

void setChevron(QPushButton *row, bool shown) {
    row->findChild<QLabel *>(QStringLiteral("rowChevron"))->setVisible(shown);
}

QCheckBox *switchRow(QVBoxLayout *card, const QString &title, const char *name) {
    auto *row = new QWidget;
    row->setFixedHeight(G::phoneRowHeight);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(G::cardPadding, 0, G::cardPadding, 0);
    auto *t = new QLabel(title);
    AppStyle::setTextStyle(t, AppTheme::light.bodyLarge);
    auto *c = new QCheckBox;
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(title);
    c->setCursor(Qt::PointingHandCursor);
    t->setBuddy(c);
    l->addWidget(t, 1);
    l->addWidget(c);
    card->addWidget(row);
    return c;
}

QPushButton *dangerRow(QVBoxLayout *card, const QString &title, const char *name) {
    auto *b = new QPushButton(title);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(title);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(G::phoneRowHeight);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(AppStyle::css(AppTheme::danger), AppStyle::css(DesktopTheme::rowHover)));
    card->addWidget(b);
    return b;
}

}  // namespace GroupPageRows
