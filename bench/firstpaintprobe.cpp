// Preloaded into the real application by the start-up benchmark: notes the moment the first top-level
// window has been painted and flushed, writes it (CLOCK_MONOTONIC nanoseconds) to the file named by
// NORVANE_FIRSTPAINT_OUT and ends the process at once. The application itself knows nothing of it.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

class FirstPaintProbe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window->windowType() != Qt::Window)
            return false;
        m_seen = true;
        // The repaint manager paints every widget of the window and flushes it in one go; the zero timer
        // fires once that pass has returned to the event loop.
        QTimer::singleShot(0, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (const char* path = std::getenv("NORVANE_FIRSTPAINT_OUT")) {
                if (FILE* out = std::fopen(path, "w")) {
                    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fclose(out);
                }
            }
            _exit(0);
        });
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe);
}

[[maybe_unused]] const bool registered = [] {
    qAddPreRoutine(installProbe);
    return true;
}();

} // namespace
