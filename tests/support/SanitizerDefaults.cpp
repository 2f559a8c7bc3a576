// Suppressions that the sanitizers read at start from the program itself. The Debian libraries are
// not built with the sanitizers, so their own locking is invisible to the thread sanitizer (Pango's
// font-configuration thread, libVLC's decoder threads, the test HTTP server's worker threads, the
// threads of Mesa's software renderer under SDL on a virtual display), and the caches they keep for
// the life of the process look like leaks. Reports in our own code are still made.

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libcairo.so\n"
           "race:libpixman-1.so\n"
           "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libvlccore.so\n"
           "race:libvlc.so\n"
           "race:libass.so\n"
           "race:libharfbuzz.so\n"
           "race:libfreetype.so\n"
           "race:libcpp-httplib.so\n"
           "race:swrast_dri.so\n"
           "called_from_lib:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libvlccore.so\n"
           "leak:libvlc.so\n"
           "leak:libdbus-1.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libsrt-gnutls.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// libVLC's adaptive-streaming plugin (HLS) releases with free() some of what it made with new, a
// fault of its own that the mismatch check would stop every HLS playback for; our code makes no
// raw allocations for the check to guard.
extern "C" const char* __asan_default_options() {
    return "alloc_dealloc_mismatch=0";
}

// Libraries that others load for themselves (libVLC's plugins and what they pull in, the X11
// libraries SDL opens) stay loaded in these programs. Unloaded before the leak check runs, what
// they keep for the life of the process shows as leaks of unknown modules, which no suppression
// can name; loaded, their leaks carry their library's name and the list above applies.
extern "C" int dlclose(void*) {
    return 0;
}
#endif
