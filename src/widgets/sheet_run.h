#pragma once

#include <qcoro/qcorotask.h>

class Sheet;

// Opens `sheet` (deleted when it closes) without blocking the event loop and
// completes with its result (QDialog::Accepted or Rejected); Rejected when
// it is destroyed with its window before it answers.
QCoro::Task<int> runSheet(Sheet *sheet);
