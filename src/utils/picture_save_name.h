#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where "保存图片" proposes to put a picture, and under which name: one a
// person can find again later ("汀语图片_林小溪_20261224_183000.png"), in the
// pictures folder.
namespace PictureSaveName {

// "汀语图片_<chat>_<yyyyMMdd_HHmmss>.<ext>" with the chat's name made safe
// (left out when empty) and the picture's own extension when `url` has a
// known one, else ".jpg".
QString forPicture(const QString &chatName, const QString &url, const QDateTime &at);

// The first of `candidates` that is an existing, writable folder; the last
// one when none is.
QString firstUsableFolder(const QStringList &candidates);

// The pictures folder, else downloads, else home.
QString folder();

// folder() + "/" + forPicture(...): what the save dialog opens with.
QString proposedPath(const QString &chatName, const QString &url, const QDateTime &at);

}  // namespace PictureSaveName
