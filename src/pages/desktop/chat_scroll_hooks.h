#pragma once

#include "pages/desktop/desktop_chat_area.h"

class TimelineView;

// The chat's scrolling hooks answered by `timeline` (which may go first).
ChatScrollHooks scrollHooksFor(TimelineView *timeline);
