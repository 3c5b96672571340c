#pragma once

#include "services/update_checker.h"
#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

class QPushButton;

// The offer of a newer build. Optional: "暂不更新" (that build is not offered
// again) and "去下载", which opens the address and closes; Esc, the close
// button and a click beside it close it too. Forced: only "去下载", which
// leaves it open; nothing closes it.
class UpdateDialog : public Sheet {
    Q_OBJECT
public:
    UpdateDialog(UpdateOffer offer, QWidget *parent);

    const UpdateOffer &offer() const { return offer_; }
    QPushButton *laterButton() const { return later_; }
    QPushButton *downloadButton() const { return download_; }

    void reject() override;

    // Asks the server (once per process) and shows the dialog over
    // `context`'s window while it is still there; completes when the dialog
    // has closed or the check ended.
    static QCoro::Task<> check(QPointer<QWidget> context);

private:
    UpdateOffer offer_;
    QPushButton *later_ = nullptr;
    QPushButton *download_ = nullptr;
};
