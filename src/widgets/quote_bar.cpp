#include "widgets/quote_bar.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QuoteBar::QuoteBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quoteBar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::composer.quoteBackground);
    setPalette(pal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppTheme::composer.padding, AppTheme::composer.padding / 2,
                            AppTheme::composer.padding, AppTheme::composer.padding / 2);
    auto *mark = new QFrame(this);
    mark->setFixedWidth(3);
    mark->setAutoFillBackground(true);
    QPalette mp = mark->palette();
    mp.setColor(QPalette::Window, AppTheme::composer.quoteBar);
    mark->setPalette(mp);
    row->addWidget(mark);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("quoteText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("quoteClose"));
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(QStringLiteral("取消引用"));
    close_->setAccessibleName(QStringLiteral("取消引用"));
    close_->setAutoRaise(true);
    row->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, &QuoteBar::closed);
}

void QuoteBar::setText(const QString &line) {
    label_->setText(line);
    label_->setAccessibleName(line);
}

QString QuoteBar::text() const {
    return label_->text();
}
