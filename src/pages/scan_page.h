#pragma once

#include "pages/page_frame.h"

// "扫一扫" on the desktop: there is no camera to scan with, so the screen
// says so and never returns a result.
class ScanPage : public PageFrame {
    Q_OBJECT
public:
    explicit ScanPage(Router *router, QWidget *parent = nullptr);
};
