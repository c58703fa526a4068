#pragma once
// The main() of a test program that opens the program's own browser windows (Qt WebEngine).
#include <QApplication>
#include <QTest>

// Chromium inside Qt WebEngine frees some of its own objects through a base type of another size when
// a page goes (no frame of ours on either stack); only that check is off in these programs.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace webenginetest {
inline void prepare()
{
    // Chromium's sandbox can't run as root (CI), nor a GPU offscreen.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Pages of real sites (the default eBay addresses) go to a closed loopback port, never out:
    // a test looks only at which address a window was asked for. Loopback pages load directly.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --proxy-server=127.0.0.1:9");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace webenginetest

// QTEST_MAIN for widgets, with Qt WebEngine made ready before the application exists.
#define QUILLON_WEBENGINE_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char **argv)                                                                        \
    {                                                                                                      \
        webenginetest::prepare();                                                                          \
        QApplication app(argc, argv);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi);                                                                 \
        TestObject test;                                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&test, argc, argv);                                                            \
    }
