#pragma once

#include "pages/desktop/desktop_shell.h"

class Router;

// Registers the signed-in screens this module provides: "/home" (the desktop
// shell, built from `deps`; its router is the one given) and "/me/favorites".
void registerShellPages(Router &router, DesktopShellDeps deps);
