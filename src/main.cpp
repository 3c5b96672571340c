#include "app.h"
#include "platform/desktop_profile.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Another copy owns this profile: it has been asked to come to the front
    // (with our "tovi:" link, if any), and this one ends without a window.
    if (!DesktopProfile::acquire(QApplication::arguments())) {
        DesktopProfile::quit();
    }
    ToviApp::prepareApplication(app);
    ToviApp tovi;
    tovi.start(QApplication::arguments());
    return QApplication::exec();
}
