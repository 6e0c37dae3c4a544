// Preloaded into the real application by tst_application: once the application object is being built, that is
// after the entry code has run, writes whether the process may still be dumped (prctl PR_GET_DUMPABLE) to the
// file named by NORVANE_DUMPABLE_OUT. The application itself knows nothing of it.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace {

void reportDumpable()
{
    const char* path = std::getenv("NORVANE_DUMPABLE_OUT");
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%d\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        std::fclose(out);
    }
}

[[maybe_unused]] const bool registered = [] {
    qAddPreRoutine(reportDumpable);
    return true;
}();

} // namespace
