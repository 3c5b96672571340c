#include "widgets/more_panel.h"

#include "theme/app_theme.h"

#include <QGridLayout>
#include <QToolButton>

namespace {
constexpr int kTileIcon = 28;
constexpr int kTileSide = 64;
}  // namespace

MorePanel::MorePanel(QList<MoreAction> actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("morePanel"));
    setAccessibleName(QStringLiteral("更多功能"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::mutedFill);
    setPalette(pal);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < actions_.size(); ++i) {
        const MoreAction &a = actions_.at(i);
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("moreTile"));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(Icons::icon(a.icon, kTileIcon, AppTheme::light.textPrimary));
        b->setIconSize(QSize(kTileIcon, kTileIcon));
        b->setText(a.label);
        b->setAccessibleName(a.label);
        b->setToolTip(a.label);
        b->setMinimumSize(kTileSide, kTileSide + 18);
        b->setStyleSheet(
            QStringLiteral(
                "QToolButton{background:white;border:none;border-radius:10px;padding:6px;}"
                "QToolButton:focus{border:1px solid %1;}")
                .arg(AppTheme::light.accent.name()));
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (i < actions_.size() && actions_.at(i).action) {
                actions_.at(i).action();
            }
        });
        grid->addWidget(b, i / kColumns, i % kColumns);
        tiles_.append(b);
    }
    for (int c = 0; c < kColumns; ++c) {
        grid->setColumnStretch(c, 1);
    }
}

QToolButton *MorePanel::tile(const QString &label) const {
    for (int i = 0; i < actions_.size(); ++i) {
        if (actions_.at(i).label == label) {
            return tiles_.at(i);
        }
    }
    return nullptr;
}

bool MorePanel::trigger(const QString &label) {
    QToolButton *b = tile(label);
    if (!b) {
        return false;
    }
    b->click();
    return true;
}
