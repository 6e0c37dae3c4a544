/*
 * Merges requests to trim the glibc heap: while one zero-delay timer is pending, further calls
 * return at once; elsewhere the function does nothing.
 */
#include "widgets/freedmemory.h"

#include <QCoreApplication>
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
    QTimer::singleShot(0, application, [] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace norvane
