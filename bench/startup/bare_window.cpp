// The baseline of the start-up benchmark: a Qt program that maps one empty window and runs its
// event loop until the window is closed.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return QApplication::exec();
}
