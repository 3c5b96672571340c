#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The rows the phone group screens are made of.
namespace GroupPageRows {

// A white card added to `into`; its rows go into the returned layout.
QVBoxLayout *card(QVBoxLayout *into);
// A row with its title at the start, a value (one or `lines` lines) and an
// optional chevron at the end; the whole row is the button.
QPushButton *infoRow(QVBoxLayout *card, const QString &title, const char *name, int lines = 1);
// The row's value label.
QLabel *valueOf(QPushButton *row);
void setChevron(QPushButton *row, bool shown);
QCheckBox *switchRow(QVBoxLayout *card, const QString &title, const char *name);
// A red centred row.
QPushButton *dangerRow(QVBoxLayout *card, const QString &title, const char *name);

}  // namespace GroupPageRows
