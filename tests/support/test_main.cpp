#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Widgets need an application object even in tests that draw nothing; the offscreen
    // platform keeps tests independent of a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left on the pool ends while the application object still exists: Qt's own
    // wait for the pool, in the application's destructor, comes after instance() is already null.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
