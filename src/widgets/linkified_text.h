#pragma once

#include "theme/app_theme.h"
#include "utils/link_text.h"

#include <QLabel>

// A message text with its web addresses shown as links that open in the
// system's browser. Selection and copying follow `selectable`.
class LinkifiedText : public QLabel {
    Q_OBJECT
public:
    explicit LinkifiedText(QWidget *parent = nullptr);
    LinkifiedText(const QString &text, const AppTheme::TextStyle &style, bool selectable,
                  QWidget *parent = nullptr);

    void setMessageText(const QString &text);
    QString messageText() const { return text_; }
    void setTextStyle(const AppTheme::TextStyle &style);
    void setSelectable(bool selectable);
    bool isSelectable() const { return selectable_; }

    // The pieces currently shown.
    const QList<LinkText::Run> &runs() const { return runs_; }

    static QString trimUrl(const QString &url) { return LinkText::trimUrl(url); }
    static bool open(const QString &address) { return LinkText::open(address); }

private:
    void _spans();
    void _applyFlags();
    void _onLink(const QString &href);

    QString text_;
    AppTheme::TextStyle style_ = AppTheme::light.bodyLarge;
    bool selectable_ = false;
    QList<LinkText::Run> runs_;
};
