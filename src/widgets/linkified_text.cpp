#include "widgets/linkified_text.h"

#include "utils/display_text.h"

LinkifiedText::LinkifiedText(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // The label must not hand links to the opener itself: every address goes
    // through LinkText::open, which refuses anything but http(s).
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, &LinkifiedText::_onLink);
    setTextStyle(style_);
    _applyFlags();
}

LinkifiedText::LinkifiedText(const QString &text, const AppTheme::TextStyle &style, bool selectable,
                             QWidget *parent)
    : LinkifiedText(parent) {
    selectable_ = selectable;
    _applyFlags();
    setTextStyle(style);
    setMessageText(text);
}

void LinkifiedText::setMessageText(const QString &text) {
    text_ = DisplayText::withoutBidiControls(text);
    _spans();
}

void LinkifiedText::setTextStyle(const AppTheme::TextStyle &style) {
    style_ = style;
    QFont f = font();
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(style.pixelSize);
    f.setWeight(QFont::Weight(style.weight));
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, style.color);
    p.setColor(QPalette::Text, style.color);
    setPalette(p);
}

void LinkifiedText::setSelectable(bool selectable) {
    selectable_ = selectable;
    _applyFlags();
}

void LinkifiedText::_applyFlags() {
    Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    if (selectable_) {
        flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    }
    setTextInteractionFlags(flags);
    setContextMenuPolicy(selectable_ ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void LinkifiedText::_spans() {
    runs_ = LinkText::split(text_);
    // Links are referred to by their position, so no address text ever ends up
    // inside an attribute.
    const QString linkStyle = QStringLiteral("color:%1;text-decoration:underline;")
                                  .arg(AppTheme::linkColor.name(QColor::HexRgb));
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap;\">");
    for (qsizetype i = 0; i < runs_.size(); ++i) {
        const auto &run = runs_.at(i);
        const QString escaped = run.text.toHtmlEscaped();
        if (run.isLink) {
            html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                        .arg(QString::number(i), linkStyle, escaped);
        } else {
            html += escaped;
        }
    }
    html += QStringLiteral("</span>");
    setText(html);
    setAccessibleName(text_);
}

void LinkifiedText::_onLink(const QString &href) {
    bool ok = false;
    const qsizetype i = href.toLongLong(&ok);
    if (!ok || i < 0 || i >= runs_.size() || !runs_.at(i).isLink) {
        return;
    }
    LinkText::open(runs_.at(i).text);
}
