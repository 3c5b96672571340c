#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Lets the user choose one picture file: a file dialog opened without a
// nested event loop, unless tests put another picker in. nullopt when
// cancelled; throws std::exception when the picker fails.
class PicturePicker {
public:
    using Picker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

    static QCoro::Task<std::optional<QString>> pick(QWidget *parent, QString title);
    // Every picture format that can be read here.
    static QStringList filters();
    static void setPickerForTests(Picker picker);
};
