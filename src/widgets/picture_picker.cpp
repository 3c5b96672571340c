#include "widgets/picture_picker.h"

#include <qcoro/qcorosignal.h>
#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace {
PicturePicker::Picker &replacement() {
    static PicturePicker::Picker p;
    return p;
}
}  // namespace

QStringList PicturePicker::filters() {
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern)) {
            patterns << pattern;
        }
    }
    return {QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void PicturePicker::setPickerForTests(Picker picker) {
    replacement() = std::move(picker);
}

QCoro::Task<std::optional<QString>> PicturePicker::pick(QWidget *parent, QString title) {
    if (replacement()) {
        co_return co_await replacement()(parent);
    }
    // The awaited "finished" resumes us through a queued call, which Qt drops
    // once its sender is gone: the dialog is deleted here, not on close.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    dialog->deleteLater();
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    co_return dialog->selectedFiles().constFirst();
}
