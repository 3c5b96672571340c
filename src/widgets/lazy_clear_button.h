#pragma once

class QLineEdit;

// The clear button of a text field, made when the field first holds text.
// The button shows only while there is text; making it loads the style's
// clear icon (an icon theme look-up and a picture to decode), which the
// screens built at start-up need not wait for.
class LazyClearButton {
public:
    static void install(QLineEdit *field);
};
