#include "widgets/lazy_clear_button.h"

#include <QLineEdit>
#include <QObject>
#include <memory>

void LazyClearButton::install(QLineEdit *field) {
    if (!field->text().isEmpty()) {
        field->setClearButtonEnabled(true);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once =
        QObject::connect(field, &QLineEdit::textChanged, field, [field, once](const QString &t) {
            if (t.isEmpty()) {
                return;
            }
            QObject::disconnect(*once);
            field->setClearButtonEnabled(true);
        });
}
