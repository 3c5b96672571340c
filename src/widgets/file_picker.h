#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace FilePicker {

// The pictures filter of every picture chooser.
QString pictureFilter();

// Asks for existing files over `parent`'s window (several when `many`);
// empty when the user cancels or the window goes. The event loop never nests.
QCoro::Task<QStringList> pick(QPointer<QWidget> parent, QString title, QString filter, bool many);

}  // namespace FilePicker
