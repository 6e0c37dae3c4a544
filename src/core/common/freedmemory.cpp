#include "common/freedmemory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norvane {

void returnFreedMemorySoon()
{
#if defined(__GLIBC__)
    static bool pending = false;
    QCoreApplication* application = QCoreApplication::instance();
    if (pending || !application)
        return;
    pending = true;
    // A moment later, once the old rows have been let go on the thread pool, and there as well: trimming
    // walks the free memory of every arena, which would hold up the window for tens of milliseconds.
    QTimer::singleShot(std::chrono::milliseconds(250), application, [] {
        pending = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

} // namespace norvane
