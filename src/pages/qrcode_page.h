#pragma once

#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <optional>

class AuthState;
class ProgressRing;
class QLabel;
class QrView;
class QToolButton;

// "我的二维码": the user's card with the QR code the server issues (or
// "tovi://user/<汀语号>" when it gives none); "保存到相册" writes the card as
// a PNG into the pictures folder's "Tovi" album.
class QrcodePage : public PageFrame {
    Q_OBJECT
public:
    QrcodePage(AuthState &auth, Router *router, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    const std::optional<QString> &qrText() const { return qrText_; }
    QToolButton *saveButton() const { return save_; }
    QWidget *card() const { return card_; }
    // The card as a picture, `scale` pixels per point.
    QImage renderCard(int scale) const;

    // Saves the card; the path written, or empty when nothing was saved.
    QCoro::Task<QString> save();

Q_SIGNALS:
    void loaded();
    void saved(const QString &path);

private:
    QCoro::Task<> _load();

    AuthState &auth_;
    std::optional<QString> qrText_;
    bool loading_ = true;
    bool saving_ = false;
    QWidget *card_ = nullptr;
    QrView *qr_ = nullptr;
    ProgressRing *ring_ = nullptr;
    QToolButton *save_ = nullptr;
};
