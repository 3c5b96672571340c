#pragma once

#include <QWidget>

class BusyButton;
class MomentComposerForm;
class MomentComposerState;
class Router;

// "/moments/publish": the composer full-window: "发布" in the bar posts the
// text with up to nine pictures or one video, and the screen closes.
class PublishMomentPage : public QWidget {
    Q_OBJECT
public:
    explicit PublishMomentPage(Router *router, QWidget *parent = nullptr);

    MomentComposerState *state() const { return state_; }
    MomentComposerForm *form() const { return form_; }
    BusyButton *publishButton() const { return publish_; }

    void publish();

private:
    Router *router_;
    MomentComposerState *state_;
    MomentComposerForm *form_;
    BusyButton *publish_;
};
