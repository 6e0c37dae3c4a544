// A search keystroke end to end in the real window: a key event into the toolbar's search field, through
// the field's signals to the host list's filter, until the host table has been laid out and painted.
#include "fixtures.h"
#include "mainwindow.h"
#include "proxy/proxystore.h"
#include "proxyserving.h"
#include "unifi/unifistore.h"
#include "workloads.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

namespace norvane::bench {

namespace {

struct Keystroke
{
    Qt::Key key;
    QString text;
    QString expected; // the field's text afterwards
};

// Typing the word one character at a time, then deleting it again with Backspace.
QList<Keystroke> typingAndDeleting(const QString& word)
{
    QList<Keystroke> keys;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        Qt::Key key = Qt::Key_unknown;
        if (c.isLetter())
            key = Qt::Key(Qt::Key_A + (c.toLower().unicode() - u'a'));
        else if (c.isDigit())
            key = Qt::Key(Qt::Key_0 + c.digitValue());
        else if (c == u'-')
            key = Qt::Key_Minus;
        else if (c == u'.')
            key = Qt::Key_Period;
        keys.append({ key, QString(c), word.left(i + 1) });
    }
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        keys.append({ Qt::Key_Backspace, QString(QChar(8)), word.left(i) });
    return keys;
}

Result keystrokeRow(int count, int reps)
{
    Result result;
    result.workload = QStringLiteral("Search keystroke in the window: key event → painted host rows");
    result.size = sizeText(count, "hosts");
    result.unit = QStringLiteral("ms");
    result.reference = 16;

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("demoHosts"), demoHosts(count));
    MainWindow window(&settings);
    // Restored before the window is shown, so that its own restore at start has nothing left to do and the
    // demo list stays in place. (The bench's keychain holds no login at this point.)
    runToEnd(window.proxyStore()->restoreConnection());
    runToEnd(window.unifiStore()->restoreConnection());
    window.resize(1180, 720);
    window.show();
    QApplication::processEvents();

    auto* field = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("hostTable"));
    if (!field || !table || !table->isVisible() || window.proxyStore()->hosts().size() != count) {
        result.valid = false;
        result.problem = !field ? QStringLiteral("no search field")
            : !table || !table->isVisible()
            ? QStringLiteral("the host table is not shown")
            : QStringLiteral("the store holds %1 hosts").arg(window.proxyStore()->hosts().size());
        return result;
    }
    field->setFocus();
    QApplication::processEvents();

    const QList<Keystroke> keys = typingAndDeleting(searchWord());
    std::vector<std::vector<double>> samples(static_cast<size_t>(keys.size()));
    // Beside each keystroke, the same repaint with nothing changed: what painting the rows costs alone.
    std::vector<double> repaints;
    for (int rep = 0; rep <= reps; ++rep) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const Keystroke& keystroke = keys[i];
            QKeyEvent press(QEvent::KeyPress, keystroke.key, Qt::NoModifier, keystroke.text);
            QKeyEvent release(QEvent::KeyRelease, keystroke.key, Qt::NoModifier, keystroke.text);
            QElapsedTimer timer;
            timer.start();
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            // repaint() paints at once; the view's own paint event first lays out what the model changed.
            table->repaint();
            const double ms = elapsedMs(timer);
            // The rest of the window (the host count, say) paints in the next pass of the event loop.
            QApplication::processEvents();
            if (field->text() != keystroke.expected) {
                result.valid = false;
                result.problem = QStringLiteral("the search field shows \"%1\"").arg(field->text());
                return result;
            }
            timer.start();
            table->repaint();
            const double repaint = elapsedMs(timer);
            if (rep > 0) { // the first round warms caches
                samples[static_cast<size_t>(i)].push_back(ms);
                repaints.push_back(repaint);
            }
        }
    }
    // The figure is the slowest step's median.
    for (const auto& step : samples)
        result.figure = std::max(result.figure, median(step));
    result.size += QStringLiteral("; the table's repaint alone: %1 ms").arg(median(repaints), 0, 'f', 2);
    return result;
}

} // namespace

QList<Result> keystrokeWorkload(const Sizes& sizes)
{
    QList<Result> results;
    for (const int count : sizes.searchHosts)
        results.append(keystrokeRow(count, sizes.reps));
    return results;
}

} // namespace norvane::bench
