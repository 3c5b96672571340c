#pragma once

#include <QIcon>

// The notification-area icon: the green logo of the sign-in screen, and the
// same with a red dot while messages are unread.
namespace TrayLogo {

QIcon icon(bool unread);

}  // namespace TrayLogo
