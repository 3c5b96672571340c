// The floor of the start-up benchmark: the least a Qt 6 Widgets program does
// to put a window of the client's size with a line of text on the screen.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Sign in"), &window), 0, Qt::AlignCenter);
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
