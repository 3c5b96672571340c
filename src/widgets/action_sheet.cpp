#include "widgets/action_sheet.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 50;
constexpr int kNoteRowHeight = 62;
constexpr int kGap = 8;
constexpr int kTextPx = 16;
constexpr int kNotePx = 12;
}  // namespace

ActionSheet::ActionSheet(const QList<MessageActions::MenuItem> &items, QWidget *page)
    : BottomSheet(page) {
    setObjectName(QStringLiteral("actionSheet"));
    setAccessibleName(QStringLiteral("消息操作"));
    auto *col = new QVBoxLayout(panel());
    col->setContentsMargins(0, kGap, 0, 0);
    col->setSpacing(0);
    for (const MessageActions::MenuItem &item : items) {
        const bool cancel = item.value == QLatin1String("cancel");
        if (cancel) {
            auto *gap = new QFrame(panel());
            gap->setFixedHeight(kGap);
            gap->setStyleSheet(
                QStringLiteral("background:%1;").arg(AppTheme::light.pageBackground.name()));
            col->addWidget(gap);
        }
        auto *b = new QPushButton(panel());
        b->setObjectName(QStringLiteral("sheetItem_") + item.value);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        const QColor color = item.red ? AppTheme::danger : AppTheme::light.textPrimary;
        QString label = item.text;
        if (!item.note.isEmpty()) {
            label += QLatin1Char('\n') + item.note;
        }
        b->setText(label);
        b->setAccessibleName(item.note.isEmpty() ? item.text
                                                 : item.text + QStringLiteral("，") + item.note);
        b->setFixedHeight(item.note.isEmpty() ? kRowHeight : kNoteRowHeight);
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-bottom:1px solid %1;"
                                        "color:%2;font-size:%3px;}"
                                        "QPushButton:focus,QPushButton:hover{background:%4;}")
                             .arg(AppTheme::light.divider.name(), color.name())
                             .arg(kTextPx)
                             .arg(AppTheme::light.pageBackground.name()));
        if (!item.note.isEmpty()) {
            // The note reads smaller under the action's text.
            b->setText(QString());
            auto *inner = new QVBoxLayout(b);
            inner->setContentsMargins(0, 6, 0, 6);
            inner->setSpacing(2);
            auto *main = new QLabel(item.text, b);
            main->setAlignment(Qt::AlignCenter);
            main->setStyleSheet(
                QStringLiteral("color:%1;font-size:%2px;").arg(color.name()).arg(kTextPx));
            auto *note = new QLabel(item.note, b);
            note->setObjectName(QStringLiteral("sheetItemNote"));
            note->setAlignment(Qt::AlignCenter);
            note->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;")
                                    .arg(AppTheme::light.textSecondary.name())
                                    .arg(kNotePx));
            main->setAttribute(Qt::WA_TransparentForMouseEvents);
            note->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(main);
            inner->addWidget(note);
        }
        col->addWidget(b);
        buttons_.append(b);
        connect(b, &QPushButton::clicked, this, [this, value = item.value] {
            if (dismissed()) {
                return;
            }
            dismiss();
            Q_EMIT chosen(value);
        });
    }
}

QPushButton *ActionSheet::button(const QString &value) const {
    for (QPushButton *b : buttons_) {
        if (b->objectName() == QStringLiteral("sheetItem_") + value) {
            return b;
        }
    }
    return nullptr;
}

QStringList ActionSheet::texts() const {
    QStringList out;
    for (QPushButton *b : buttons_) {
        out << b->accessibleName();
    }
    return out;
}
