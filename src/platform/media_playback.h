#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// Sound and video playback, behind plain interfaces: the players live in a
// module of their own (libtovi_media.so, src/media/) that is loaded when a
// sound or a video first plays. Qt Multimedia brings the audio server's
// client and its codecs with it, which every start would otherwise load;
// the module needs nothing of the program but this header.
namespace media {

// What a player reports, on the thread that made it.
struct Events {
    std::function<void(bool playing)> playingChanged;
    // The end of the media (failed false), or media that cannot be played or
    // an error while playing (failed true; may come twice for one source).
    std::function<void(bool failed)> finished;
    std::function<void(qint64 ms)> position;
    // Video frames, from frame grabbers only.
    std::function<void(const QImage &frame)> frame;
};

class Player {
public:
    virtual ~Player() = default;
    virtual void setSource(const QUrl &url) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual bool isPlaying() const = 0;
    // The length once the player has read it, else 0.
    virtual qint64 durationMs() const = 0;
    virtual void setMuted(bool muted) = 0;
    // The picture of a video player (a child of the parent it was made
    // with); null for the others.
    virtual QWidget *surface() const = 0;
};

// A short sound looped without a gap until stopped.
class SoundLoop {
public:
    virtual ~SoundLoop() = default;
    // Plays the WAV file at `url` in a loop; the file is decoded once.
    virtual void play(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual void setMuted(bool muted) = 0;
};

struct Factory {
    std::unique_ptr<Player> (*audioPlayer)(Events events);
    // Sound and picture; the picture is a child widget of `parent`.
    std::unique_ptr<Player> (*videoPlayer)(QWidget *parent, Events events);
    // Decodes video into Events::frame without showing or sounding it.
    std::unique_ptr<Player> (*frameGrabber)(Events events);
    std::unique_ptr<SoundLoop> (*soundLoop)();
};

// The module's players, loaded on the first call; null (logged once) when
// the module cannot be loaded: nothing then plays, and nothing else fails.
const Factory *factory();

}  // namespace media
