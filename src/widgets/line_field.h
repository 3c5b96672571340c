#pragma once

#include "theme/icons.h"

#include <QLineEdit>
#include <QWidget>

// A text field with an icon in front and an optional control at its end. The
// end control is a sibling of the field, so it stays usable while the field
// itself is disabled.
class LineField : public QWidget {
    Q_OBJECT
public:
    LineField(Icons::Kind icon, const QString &label, QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    // Puts `w` at the end of the field (it becomes a child of this widget).
    void setTrailing(QWidget *w);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QLineEdit *edit_;
    QWidget *trailing_ = nullptr;
};
