// The GL driver that a test program loads on its X display stays loaded to the program's end, as every
// library the program loads does (tests/support/LibrariesStayLoaded.cpp, linked into every test
// program). Here a GL context on a real X display (Xvfb) draws, so that the GL driver loads and works
// (Mesa's software one compiles the shaders through LLVM); every library loaded since the program
// started is still there after the application, and with it its X connection, is gone (Mesa unloads
// its driver then); and, in the sanitizer build, the leak check at the program's end finds nothing of
// the GL stack's: no block held by a library unloaded at exit reads as a leak ("<unknown module>").
// A leak of our own still fails (the entry tst_gldriverstays_ownleak, CMakeLists.txt).
#include "support/Xvfb.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <link.h>

namespace {
// The libraries loaded in the program now, by the names they were loaded by.
QSet<QByteArray> loadedLibraries()
{
    QSet<QByteArray> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QSet<QByteArray> *>(data)->insert(QByteArray(info->dlpi_name));
            return 0;
        },
        &names);
    return names;
}

QByteArray listed(const QSet<QByteArray> &names)
{
    QList<QByteArray> sorted = names.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(' ');
}

// The libraries the program had before its application, and those the application and its GL context
// loaded, for the check after the application is gone.
QSet<QByteArray> loadedBefore;
QSet<QByteArray> loadedSince;

// A block of our own, lost (its only pointer overwritten): the leak check must name it.
void *volatile ownBlock = nullptr;
void leakOfOurOwn()
{
    ownBlock = ::operator new(4242);
    ownBlock = nullptr;
}
} // namespace

class TestGlContextDraws : public QObject
{
    Q_OBJECT
private slots:
    void glContextDraws();
};

void TestGlContextDraws::glContextDraws()
{
    const QSet<QByteArray> before = loadedLibraries();
    QOpenGLContext context;
    if (!context.create())
        QSKIP("no GL context on this X display: no GL driver could be loaded");
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(surface.isValid());
    QVERIFY(context.makeCurrent(&surface));
    QOpenGLFunctions *gl = context.functions();
    // A triangle drawn by a shader program (the driver compiles it: Mesa's software one through LLVM)
    // into a framebuffer of its own (an offscreen surface may have no buffer to draw in), over the
    // whole of it, and a pixel read back.
    GLuint texture = 0;
    GLuint framebuffer = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    QCOMPARE(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl->glViewport(0, 0, 4, 4);
    gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    const auto shader = [gl](GLenum type, const char *source) {
        const GLuint s = gl->glCreateShader(type);
        gl->glShaderSource(s, 1, &source, nullptr);
        gl->glCompileShader(s);
        GLint compiled = 0;
        gl->glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
        return compiled ? s : 0;
    };
    const GLuint vertex = shader(GL_VERTEX_SHADER, "attribute vec2 position;\n"
                                                   "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n");
    const GLuint fragment = shader(GL_FRAGMENT_SHADER, "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
                                                       "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    QVERIFY(vertex && fragment);
    const GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, vertex);
    gl->glAttachShader(program, fragment);
    gl->glBindAttribLocation(program, 0, "position");
    gl->glLinkProgram(program);
    GLint linked = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    QVERIFY(linked);
    gl->glUseProgram(program);
    const GLfloat corners[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    gl->glEnableVertexAttribArray(0);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixel[4] = {};
    gl->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl->glDisableVertexAttribArray(0);
    gl->glUseProgram(0);
    gl->glDeleteProgram(program);
    gl->glDeleteShader(vertex);
    gl->glDeleteShader(fragment);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    gl->glDeleteTextures(1, &texture);
    context.doneCurrent();
    QCOMPARE(int(pixel[0]), 0);
    QCOMPARE(int(pixel[1]), 255);

    const QSet<QByteArray> now = loadedLibraries();
    qInfo("loaded for the GL context: %s", listed(now - before).constData());
    loadedSince = now - loadedBefore;
}

class TestGlDriverStays : public QObject
{
    Q_OBJECT
private slots:
    void driverStaysAfterTheApplication();
};

void TestGlDriverStays::driverStaysAfterTheApplication()
{
    if (loadedSince.isEmpty())
        QSKIP("no GL context drew");
    const QSet<QByteArray> gone = loadedSince - loadedLibraries();
    QVERIFY2(gone.isEmpty(), "unloaded: " + listed(gone));
}

int main(int argc, char **argv)
{
    Xvfb display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    loadedBefore = loadedLibraries();
    int failed = 0;
    {
        QGuiApplication app(argc, argv);
        TestGlContextDraws drawing;
        QTEST_SET_MAIN_SOURCE_PATH
        failed += QTest::qExec(&drawing, argc, argv);
    }
    // The application gone, its X connection closed.
    TestGlDriverStays stays;
    failed += QTest::qExec(&stays, argc, argv);
    if (qEnvironmentVariableIsSet("QUILLON_TEST_OWN_LEAK"))
        leakOfOurOwn();
    return failed;
}

#include "tst_gldriverstays.moc"
