// Linked into every test program (CMakeLists.txt): no library that a test program loads is unloaded
// before the program ends. The program's own dlclose() below stands before the C library's for every
// library in the program (the dynamic linker looks in the program first), and unloads nothing.
//
// Why: the sanitizer build's leak check runs at the very end of the process, after the libraries
// unloaded at exit are gone. A library unloaded while its globals still hold heap blocks leaves those
// blocks unreachable, and they read as leaks with no frame to name ("<unknown module>"). The GL stack
// does just that: Mesa's driver (swrast_dri.so, or a GPU's, with LLVM and libdrm's) is loaded by the
// first GL context on an X display (a window drawn through OpenGL, Qt WebEngine's shared context, Qt's
// probe of threaded GL), late or early, and Mesa unloads it when the X connection closes at the
// application's end; libglvnd unloads libGLX_mesa and libEGL's vendors at exit; Chromium unloads the
// GPU libraries it tried. Whether a test loads any of them, and which, depends on the machine; kept
// here, no test's verdict does, whenever they are loaded and whoever would unload them, and a test
// that opens an X display has this without asking for it.
//
// A leak of our own still fails: our code lives in the program itself, which is never unloaded, and
// no leak is suppressed here. (Both shown by tests/common/ui/tst_gldriverstays.cpp.)
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"), used)) int dlclose(void *handle)
{
    // As if every library had been opened with RTLD_NODELETE: a later dlopen() of it finds it loaded.
    (void)handle;
    return 0;
}
