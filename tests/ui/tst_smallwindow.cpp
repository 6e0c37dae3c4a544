// The window on a small screen: it can be made 800x600, every control of every page is then on screen or
// scrolls into view, and the middle column keeps its minimum; below the width the three columns need the
// inspector folds away and, asked for, comes back as a pane over the content. The certificate sheets and the
// host editor's tabs fit the same screen.

#include "dns/unifidnsview.h"
#include "sheettour.h"
#include "widgets/valuelabel.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// The controls a user reaches: buttons, fields, pickers and tables that are shown.
QList<QWidget*> controls(QWidget* root)
{
    QList<QWidget*> found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || widget->window() != root)
            continue;
        // A picker's own parts and a scroll bar belong to their owner.
        if (qobject_cast<QComboBox*>(widget->parentWidget()) || widget->inherits("QScrollBar")
            || widget->inherits("QHeaderView"))
            continue;
        // The toolbar's buttons are checked against its actions.
        if (qobject_cast<QToolBar*>(widget->parentWidget()) && qobject_cast<QToolButton*>(widget))
            continue;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget))
            found << widget;
    }
    return found;
}

QScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    }
    return nullptr;
}

// Each control whole within the window, once a scroll area around it has scrolled it into view; a table
// needs room for a few rows.
QStringList unreachable(QWidget* root, const QString& where, QWidget* within = nullptr)
{
    QStringList failures;
    for (QWidget* control : controls(within ? within : root)) {
        if (QScrollArea* area = scrollAreaOf(control)) {
            // The whole control: ensureWidgetVisible() settles for a field's text cursor.
            const QRect inContent(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            area->ensureVisible(inContent.center().x(), inContent.center().y(), inContent.width() / 2 + 1,
                                inContent.height() / 2 + 1);
            QCoreApplication::processEvents();
        }
        const QRect inRoot(control->mapTo(root, QPoint(0, 0)), control->size());
        // A table is drawn by its viewport, which covers it.
        auto* table = qobject_cast<QAbstractItemView*>(control);
        const QWidget* drawn = table ? table->viewport() : control;
        const QRect visible = drawn->visibleRegion().boundingRect();
        const bool whole = visible == drawn->rect();
        const bool roomy = !table || visible.height() >= 80;
        if (!root->rect().contains(inRoot) || !whole || !roomy)
            failures << u"%1: %2 %3 at %4,%5 %6x%7, visible %8x%9"_s
                            .arg(where, QLatin1StringView(control->metaObject()->className()), control->objectName())
                            .arg(inRoot.x())
                            .arg(inRoot.y())
                            .arg(inRoot.width())
                            .arg(inRoot.height())
                            .arg(visible.width())
                            .arg(visible.height());
    }
    // Every action the toolbar shows has its button on screen, not in the overflow menu.
    auto* toolbar = root->findChild<QToolBar*>(u"mainToolbar"_s);
    for (QAction* action : toolbar ? toolbar->actions() : QList<QAction*>()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        QWidget* button = toolbar->widgetForAction(action);
        if (!button || !button->isVisible())
            failures << u"%1: toolbar %2 hidden"_s.arg(where, action->text());
    }
    return failures;
}

} // namespace

class SmallWindowTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void everyControlFitsAt800x600()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.window->resize(800, 600);
        QTRY_COMPARE(f.window->size(), QSize(800, 600));
        f.window->setSelectedID(f.store()->hosts().first().id);
        auto* pages = f.child<QStackedWidget>(u"detailPages"_s);
        QStringList failures;
        for (Destination destination : Destinations::allCases) {
            f.window->setDestination(destination);
            QCoreApplication::processEvents();
            QVERIFY(pages->width() >= pages->minimumWidth());
            failures << unreachable(f.window.get(), Destinations::rawValue(destination));
        }
        // The inspector folded away comes back over the content, and its controls are reachable too.
        f.window->setDestination(Destination::hosts);
        QVERIFY(f.window->isInspectorFolded());
        QVERIFY(!f.window->isInspectorPresented());
        f.action("inspectorAction")->trigger();
        QVERIFY(f.window->isInspectorOverlaid());
        QCoreApplication::processEvents();
        failures << unreachable(f.window.get(), u"inspector"_s, f.child<QWidget>(u"inspectorOverlay"_s));
        for (const QString& failure : std::as_const(failures))
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(u"%1 controls out of reach, listed above"_s.arg(failures.size())));
    }

    // The certificate sheets and each tab of the host editor fit an 800x600 screen, their controls on it.
    void theCertificateSheetsAndEditorTabsFitAt800x600()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.window->resize(800, 600);
        QTRY_COMPARE(f.window->size(), QSize(800, 600));
        const QSize screen(800, 600);
        QStringList failures;
        const auto check = [&](QWidget* sheet, const QString& where) {
            QCoreApplication::processEvents();
            if (sheet->width() > screen.width() || sheet->height() > screen.height())
                failures << u"%1: %2x%3"_s.arg(where).arg(sheet->width()).arg(sheet->height());
            failures << unreachable(sheet, where);
        };
        // A host with a custom location, so that the table has a row.
        visitCertificateSheetsAndEditorTabs(f, f.store()->hosts().at(2), check);
        if (QTest::currentTestFailed())
            return;
        for (const QString& failure : std::as_const(failures))
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(u"%1 out of reach, listed above"_s.arg(failures.size())));
    }

    void theInspectorFoldsBelowThreeColumns()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.window->setSelectedID(f.store()->hosts().first().id);
        auto* pane = f.child<QWidget>(u"inspectorPane"_s);
        auto* overlay = f.child<QWidget>(u"inspectorOverlay"_s);
        auto* pages = f.child<QStackedWidget>(u"detailPages"_s);
        QAction* toggle = f.action("inspectorAction");
        QVERIFY(pane->isVisible());
        QVERIFY(toggle->isChecked());

        f.window->resize(820, 600);
        QTRY_VERIFY(f.window->isInspectorFolded());
        QVERIFY(!pane->isVisible());
        QVERIFY(!overlay->isVisible());
        QVERIFY(!toggle->isChecked());
        // The preference stays: the docked pane comes back when there is room again.
        QVERIFY(f.window->showInspector());
        QVERIFY(pages->width() >= pages->minimumWidth());

        // Asked for, it lies over the right of the content, with the host in it.
        toggle->trigger();
        QVERIFY(overlay->isVisible());
        QVERIFY(toggle->isChecked());
        const QRect content = f.child<QWidget>(u"mainSplitter"_s)->geometry();
        QCOMPARE(overlay->geometry().right(), content.right());
        QCOMPARE(overlay->geometry().top(), content.top());
        QVERIFY(overlay->width() >= 260);
        QCOMPARE(f.text("inspectorDomain"), f.store()->hosts().first().domain());
        // Other pages have no inspector; back on the host list it is where it was.
        f.window->setDestination(Destination::dns);
        QVERIFY(!overlay->isVisible());
        f.window->setDestination(Destination::hosts);
        QVERIFY(overlay->isVisible());
        toggle->trigger();
        QVERIFY(!overlay->isVisible());
        toggle->trigger();
        QVERIFY(overlay->isVisible());
        // Escape puts it away.
        QTest::keyClick(f.table(), Qt::Key_Escape);
        QVERIFY(!overlay->isVisible());
        QVERIFY(!toggle->isChecked());

        f.window->resize(1180, 720);
        QTRY_VERIFY(!f.window->isInspectorFolded());
        QVERIFY(pane->isVisible());
        QVERIFY(!overlay->isVisible());
        QVERIFY(toggle->isChecked());
        QCOMPARE(f.text("inspectorDomain"), f.store()->hosts().first().domain());
    }

    void aLongValueStaysInsideTheInspector()
    {
        const QString domain = u"a-very-long-subdomain-name-that-goes-on-and-on."_s.repeated(4) + u"home.arpa"_s;
        const QString forwardHost = u"backend-service-with-a-name-longer-than-any-pane.internal.example"_s;
        WindowFixture f({ { makeHost(1, { domain }, forwardHost, 8080) } });
        QVERIFY(f.exposed);
        auto* pane = f.child<QWidget>(u"inspectorPane"_s);
        const int before = pane->width();
        f.window->setSelectedID(1);
        QCoreApplication::processEvents();
        // The pane keeps its width and the values stay inside it.
        QCOMPARE(pane->width(), before);
        QVERIFY(pane->width() <= pane->maximumWidth());
        for (const char* name : { "inspectorDomain", "inspectorForwardHost" }) {
            auto* label = f.child<QLabel>(QLatin1StringView(name));
            QVERIFY(label);
            const QRect inPane(label->mapTo(pane, QPoint(0, 0)), label->size());
            QVERIFY2(pane->rect().contains(inPane), name);
            QVERIFY(label->visibleRegion().boundingRect() == label->rect());
            auto* value = qobject_cast<ValueLabel*>(label);
            QVERIFY(value);
            // Shortened where it is drawn, whole in its text, its tooltip and for assistive technology.
            QVERIFY(value->isElided());
            QVERIFY(value->shownText().contains(u'\u2026'));
            QVERIFY(value->fontMetrics().horizontalAdvance(value->shownText()) <= value->contentsRect().width());
            const QString whole = QLatin1StringView(name) == "inspectorDomain"_L1 ? domain : forwardHost;
            QCOMPARE(value->text(), whole);
            QCOMPARE(value->accessibleDescription(), whole);
            QHelpEvent help(QEvent::ToolTip, value->rect().center(), value->mapToGlobal(value->rect().center()));
            QCoreApplication::sendEvent(value, &help);
            QTRY_COMPARE(QToolTip::text(), whole);
        }
        // A short value is drawn whole and needs no tooltip.
        auto* port = f.child<ValueLabel>(u"inspectorPort"_s);
        QVERIFY(!port->isElided());
        QCOMPARE(port->shownText(), u"8080"_s);
    }

    void withoutTheSidebarTheInspectorNeedsLessRoom()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.window->resize(900, 600);
        QTRY_VERIFY(f.window->isInspectorFolded());
        f.action("sidebarAction")->trigger();
        QTRY_VERIFY(!f.window->isInspectorFolded());
        QVERIFY(f.child<QWidget>(u"inspectorPane"_s)->isVisible());
    }
};

QTEST_MAIN(SmallWindowTest)
#include "tst_smallwindow.moc"
