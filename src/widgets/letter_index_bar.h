#pragma once

#include <QChar>
#include <QSet>
#include <QWidget>

// The narrow bar of index letters "A".."Z" and "#" laid over the right edge
// of a list. Letters that have a header in the list are green and can be
// clicked; the others are grey and do nothing.
class LetterIndexBar : public QWidget {
    Q_OBJECT
public:
    explicit LetterIndexBar(QWidget *parent = nullptr);

    static QString cells();  // "A".."Z" then "#"
    void setAvailable(const QSet<QChar> &letters);
    bool isAvailable(QChar letter) const { return available_.contains(letter); }
    // The cell under a point of the bar, a null QChar outside the cells.
    QChar letterAt(const QPoint &pos) const;
    QRect cellRect(int i) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void letterClicked(QChar letter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QSet<QChar> available_;
};
