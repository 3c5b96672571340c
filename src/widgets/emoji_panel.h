#pragma once

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class EmojiPanelDelegate;
class EmojiPanelEmojiModel;
class EmojiPanelGridView;
class EmojiPanelStickerModel;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

// The panel under the composer: the built-in emoji with the recently used
// ones above them, the user's own stickers with an add cell, and a backspace
// key beside the tabs. The composer inserts what the signals hand it.
class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRecentKey = QStringLiteral("emoji_recent");
    static constexpr int kRecentMax = 16;

    // The built-in emoji in display order (144 cells; the tulip is there twice).
    static const QStringList &builtInEmoji();

    // What the panel asks of the platform, replaceable by tests.
    struct Hooks {
        // One picture chosen by the user (its file path), empty when none.
        std::function<QCoro::Task<QString>(QPointer<QWidget> parent)> pickPicture;
        // The picture at a loadable URL; a null image when it cannot be loaded.
        std::function<QCoro::Task<QImage>(QString url)> loadImage;
    };
    static Hooks &hooks();
    static void resetHooks();

    // Draws, a few per event-loop turn, the emoji a freshly opened panel shows
    // first (the recent row and the first rows of all), so that opening it
    // later paints from the cache. Drawing a colour emoji the first time costs
    // about half a millisecond; the chat screen calls this once it is shown.
    static void prewarm();

    explicit EmojiPanel(QWidget *parent = nullptr);
    ~EmojiPanel() override;

    QStringList recent() const;
    QStringList stickers() const;
    bool isUploading() const { return uploading_; }

    EmojiPanelGridView *emojiGrid() const { return allView_; }
    EmojiPanelGridView *recentGrid() const { return recentView_; }
    EmojiPanelGridView *stickerGrid() const { return stickerView_; }

Q_SIGNALS:
    void emojiChosen(const QString &emoji);
    // The stored (unresolved) URL: it is sent as a picture message.
    void stickerChosen(const QString &url);
    void backspaceRequested();
    // Escape inside the panel.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _buildEmojiPage();
    void _buildCustomPage();
    void _loadRecent();
    void _showRecent(const QStringList &recent);
    void _showRecentInPlace(const QStringList &recent);
    void _addToRecent(const QString &emoji);
    void _pickEmoji(const QString &emoji);
    void _onSticker(const QModelIndex &index);
    QCoro::Task<> _loadStickers();
    void _loadStickerImages();
    QCoro::Task<> _loadStickerImage(QString url);
    QCoro::Task<> _addSticker();
    QCoro::Task<> _removeSticker(QString url);
    void _setUploading(bool uploading);
    void _showNotice(const QString &text);
    void _keepVisible(EmojiPanelGridView *view, const QModelIndex &index);

    QTabBar *tabs_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QScrollArea *emojiScroll_ = nullptr;
    QLabel *recentCaption_ = nullptr;
    QLabel *allCaption_ = nullptr;
    EmojiPanelGridView *recentView_ = nullptr;
    EmojiPanelGridView *allView_ = nullptr;
    EmojiPanelGridView *stickerView_ = nullptr;
    EmojiPanelEmojiModel *recentModel_ = nullptr;
    EmojiPanelEmojiModel *allModel_ = nullptr;
    EmojiPanelStickerModel *stickerModel_ = nullptr;
    EmojiPanelDelegate *stickerDelegate_ = nullptr;
    QToolButton *backspace_ = nullptr;
    QTimer ringTimer_;
    int ringAngle_ = 0;
    bool loaded_ = false;
    bool uploading_ = false;
    QSet<QString> requestedImages_;
};
