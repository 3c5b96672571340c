#include "pages/not_found_page.h"

#include "theme/app_theme.h"

#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QFont fontOf(const AppTheme::TextStyle &style) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(style.pixelSize);
    f.setWeight(QFont::Weight(style.weight));
    return f;
}

QPalette paletteOf(QPalette p, const QColor &text, const QColor &background) {
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    return p;
}

}  // namespace

NotFoundPage::NotFoundPage(const QString &location, QWidget *parent) : QWidget(parent) {
    const AppTheme::Tokens &t = AppTheme::light;
    setObjectName(QStringLiteral("notFoundPage"));
    setWindowTitle(QStringLiteral("Not found"));
    setAutoFillBackground(true);
    setPalette(paletteOf(palette(), t.textPrimary, t.pageBackground));

    auto *bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setPalette(paletteOf(bar->palette(), t.appBarTitle.color, t.appBarBackground));
    auto *barLayout = new QHBoxLayout(bar);
    const int pad = t.appBarTitle.pixelSize / 2;
    barLayout->setContentsMargins(pad, pad, pad, pad);

    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("back"));
    back_->setText(QStringLiteral("‹"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAccessibleName(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setFont(fontOf(t.appBarTitle));
    back_->setVisible(false);
    connect(back_, &QToolButton::clicked, this, &NotFoundPage::backRequested);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (back_->isVisible()) {
            Q_EMIT backRequested();
        }
    });

    auto *title = new QLabel(QStringLiteral("Not found"), bar);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(fontOf(t.appBarTitle));
    title->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(back_);
    barLayout->addWidget(title, 1);
    // Keeps the title centred whether or not the back button shows.
    auto *spacer = new QWidget(bar);
    spacer->setFixedSize(back_->sizeHint());
    barLayout->addWidget(spacer);

    auto *message = new QLabel(QStringLiteral("No route: ") + location, this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(fontOf(t.bodyMedium));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    auto *hairline = new QWidget(this);
    hairline->setAutoFillBackground(true);
    hairline->setPalette(
        paletteOf(hairline->palette(), t.appBarHairlineColor, t.appBarHairlineColor));
    hairline->setFixedHeight(std::max(1, int(std::ceil(t.appBarHairline))));
    hairline->setBackgroundRole(QPalette::Window);
    layout->addWidget(hairline);
    layout->addWidget(message, 1);
}

void NotFoundPage::setBackVisible(bool visible) {
    back_->setVisible(visible);
}
