#pragma once

#include "widgets/sheet.h"

class BusyButton;
class MomentComposerForm;
class MomentComposerState;
class QPushButton;

// "发布动态": text plus up to nine pictures (picked, pasted or dropped) or one
// video; "发布" uploads with progress (the upload can be cancelled) and
// posts; the dialog closes once the moment is stored.
class MomentPublishDialog : public Sheet {
    Q_OBJECT
public:
    explicit MomentPublishDialog(QWidget *parent = nullptr);

    MomentComposerState *state() const { return state_; }
    MomentComposerForm *form() const { return form_; }
    BusyButton *publishButton() const { return publish_; }
    QPushButton *cancelButton() const { return cancel_; }

    void publish();

Q_SIGNALS:
    void published();

private:
    MomentComposerState *state_;
    MomentComposerForm *form_;
    QPushButton *cancel_;
    BusyButton *publish_;
};
