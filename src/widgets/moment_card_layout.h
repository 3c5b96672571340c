#pragma once

#include "models/moment_record.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <memory>
#include <vector>

// The geometry of one painted moment card at one width: author, text with
// its links, the picture grid or the video, the footer with time, like,
// comment and delete, and the box of likes and the first comments. Built
// once per record and width; painting and hit-testing read it.
class MomentCardLayout {
public:
    enum class Part { none, author, picture, video, like, comment, remove, link, comments };
    struct Hit {
        Part part = Part::none;
        int index = -1;  // the picture's
        QString link;
    };
    struct Fonts {
        QFont name;
        QFont content;
        QFont time;
        QFont count;
        QFont commentName;
        QFont commentText;
        static const Fonts &standard();
    };
    // A block of wrapped text, placed inside the card.
    struct Text {
        std::unique_ptr<QTextLayout> layout;
        QPoint origin;
        int height = 0;
        struct Link {
            int start;
            int length;
            QString url;
        };
        QList<Link> links;
    };

    MomentCardLayout(const MomentRecord &moment, int width, bool own);

    int width() const { return width_; }
    int height() const { return height_; }

    QRect avatarRect() const { return avatar_; }
    QRect nameRect() const { return name_; }
    QString nickname() const { return nickname_; }
    QString avatarUrl() const { return avatarUrl_; }
    const Text &content() const { return content_; }
    // Resolved picture URLs (at most nine) and their tiles.
    const QStringList &pictures() const { return pictures_; }
    const QList<QRect> &pictureRects() const { return pictureRects_; }
    int pictureRadius() const { return pictureRadius_; }
    QString video() const { return video_; }
    QRect videoRect() const { return videoRect_; }
    QRect footerRect() const { return footer_; }
    QRect likeRect() const { return like_; }
    QRect commentRect() const { return comment_; }
    QRect removeRect() const { return remove_; }  // empty unless the user may delete
    bool liked() const { return liked_; }
    QString likeCountText() const { return likeCount_; }
    QString commentCountText() const { return commentCount_; }
    QRect boxRect() const { return box_; }
    const std::vector<Text> &boxLines() const { return boxLines_; }
    bool boxHasLikes() const { return boxHasLikes_; }

    Hit hitTest(const QPoint &pos) const;
    // Draws the texts (name, content, likes, comments); pictures and icons are
    // the delegate's.
    void paintTexts(QPainter &p, const QPoint &origin) const;

    // Every picture URL of the record as shown (resolved, at most nine).
    static QStringList picturesOf(const MomentRecord &moment);
    static QString videoOf(const MomentRecord &moment);

private:
    QString _linkAt(const Text &text, const QPoint &pos) const;

    int width_ = 0;
    int height_ = 0;
    QRect avatar_;
    QRect name_;
    QString nickname_;
    QString avatarUrl_;
    Text content_;
    QStringList pictures_;
    QList<QRect> pictureRects_;
    int pictureRadius_ = 0;
    QString video_;
    QRect videoRect_;
    QRect footer_;
    QRect like_;
    QRect comment_;
    QRect remove_;
    bool liked_ = false;
    QString likeCount_;
    QString commentCount_;
    QRect box_;
    std::vector<Text> boxLines_;
    bool boxHasLikes_ = false;
};
