#pragma once

#include <QString>
#include <optional>

// The program's own "tovi:" addresses, as QR codes and the desktop's URL
// handler carry them:
//   tovi://add?xid=<xid>   add the user with this 汀语号
//   tovi://user/<xid>      the user with this 汀语号
// parse() is strict: anything else (other hosts, extra path segments or query
// keys, a port, user info, a fragment, characters an 汀语号 cannot hold)
// is not a link, so that a crafted address cannot reach further than a search.
struct ToviLink {
    enum class Kind { addFriend, user };

    static constexpr int kMaxXidLength = 32;

    Kind kind = Kind::addFriend;
    QString xid;

    static std::optional<ToviLink> parse(const QString &text);

    // The texts of the two forms.
    static QString addFriendText(const QString &xid);
    static QString userText(const QString &xid);

    bool operator==(const ToviLink &) const = default;
};
