// Preloaded into the real application by the start-up benchmark: notes the moment the first top-level
// window has been painted and flushed, writes it (CLOCK_MONOTONIC nanoseconds) to the file named by
// NORVANE_FIRSTPAINT_OUT and ends the process at once. With NORVANE_FIRSTPAINT_ROWS=n it waits instead
// for the first paint of a table that shows at least n rows. The application itself knows nothing of it.
#include <QAbstractItemView>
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
    FirstPaintProbe()
        : m_rows(qEnvironmentVariableIntValue("NORVANE_FIRSTPAINT_ROWS"))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* widget = static_cast<QWidget*>(watched);
        const QWidget* window = widget->window();
        if (window->windowType() != Qt::Window)
            return false;
        if (m_rows > 0) {
            // An item view paints its rows on its viewport.
            const auto* view = qobject_cast<const QAbstractItemView*>(widget->parentWidget());
            if (!view || view->viewport() != widget || !view->model() || view->model()->rowCount() < m_rows)
                return false;
        }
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
    const int m_rows;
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
