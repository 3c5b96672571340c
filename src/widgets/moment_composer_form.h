#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class MomentComposerState;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The text field of a moment: pictures pasted or dropped on it are attached
// instead of being inserted, as are dropped videos.
class MomentTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MomentTextEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void imagePasted(const QImage &image);
    void filesDropped(const QStringList &paths);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

// What a moment is made of, over a MomentComposerState: the text, the
// chosen pictures (up to nine, each removable) or one video, who may see
// it, and while publishing the upload's progress with a cancel.
class MomentComposerForm : public QWidget {
    Q_OBJECT
public:
    explicit MomentComposerForm(MomentComposerState *state, const QString &hint,
                                QWidget *parent = nullptr);

    MomentTextEdit *textEdit() const { return text_; }
    QToolButton *addPicturesButton() const { return addPictures_; }
    QToolButton *addVideoButton() const { return addVideo_; }
    QComboBox *visibilityBox() const { return visibility_; }
    QProgressBar *progressBar() const { return progress_; }
    QPushButton *cancelUploadButton() const { return cancelUpload_; }
    int tileCount() const;

    // Replace the file pickers (tests).
    std::function<QStringList()> pickPicturesForTests;
    std::function<QString()> pickVideoForTests;

Q_SIGNALS:
    void noticeRequested(const QString &text);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _sync();
    void _buildTiles();
    void _pickPictures();
    void _pickVideo();
    void _notice(const QString &text);

    MomentComposerState *state_;
    MomentTextEdit *text_;
    QWidget *tiles_;
    QGridLayout *grid_;
    QToolButton *addPictures_;
    QToolButton *addVideo_;
    QComboBox *visibility_;
    QProgressBar *progress_;
    QPushButton *cancelUpload_;
    QLabel *uploadLine_;
    QStringList tiledImages_;
    QString tiledVideo_;
};
