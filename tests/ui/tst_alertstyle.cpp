// One look for every alert and confirmation of the application, whichever side shows it: a bold title, room
// for the message, no stock icons on the buttons, and the delete button marked as destructive; the delete
// entries of both sides' row menus and the certificate page's Delete button read in red.

#include "dns/unifidnsview.h"
#include "proxy/certificatetable.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "widgets/theme.h"
#include "widgets/uistyle.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// Brings up each alert the way the application does and holds them all to one set of checks. open
// turns a Box value into the steps for that alert, such as setting a store's error or triggering a
// row menu's action, and returns the message box that the page reports. The data-driven test runs
// those checks once for each value. The remaining tests look at the delete confirmation's wording,
// at the row menus by reading the pixels of a grabbed image, and at the mark on the certificate
// page's button.
enum class Box
{
    proxyError,
    proxyDelete,
    dnsError,
    dnsDelete,
    certificateDelete,
};

// Whether an image region holds a colour close to the wanted one (the text's antialiasing blends its edges).
bool holdsColour(const QImage& image, const QRect& region, const QColor& wanted)
{
    // The right and bottom of a QRect lie inside it, hence the inclusive bounds. An empty
    // rectangle has its bottom above its top or its right before its left, so nothing is read and
    // the answer is false.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added up. For a wanted (200, 30, 30) a
            // pixel of (210, 40, 45) is 35 away and counts, while (220, 50, 30) is 40 away and
            // does not.
            if (qAbs(c.red() - wanted.red()) + qAbs(c.green() - wanted.green()) + qAbs(c.blue() - wanted.blue()) < 40)
                return true;
        }
    }
    return false;
}

} // namespace

// A type needs this before it can be a column of test data. It stands outside the anonymous
// namespace because the macro specialises a template of the global one.
Q_DECLARE_METATYPE(Box)

class AlertStyleTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    static UniFiDNSView* dnsPage(const WindowFixture& f) { return f.window->dnsPage(); }

    // The box may still be invisible when it is returned, so a test that measures it waits for it
    // to show first.
    static QMessageBox* open(const WindowFixture& f, Box box)
    {
        switch (box) {
        case Box::proxyError:
            // The text is long on purpose, as the test limits how many lines the message may take.
            // The alert is fetched straight after, so it has to exist once setError returns.
            f.store()->setError(u"The server could not be reached because the connection was refused."_s);
            return f.proxy()->errorAlert();
        case Box::proxyDelete:
            // Needs at least one host in the store; the confirmation is only asked for here, so
            // nothing is deleted.
            f.proxy()->askToDeleteHost(f.store()->hosts().first());
            return f.proxy()->deleteConfirmation();
        case Box::dnsError:
            f.clickDestination(Destination::dns);
            f.window->unifiStore()->setError(u"The gateway could not be reached because the connection was refused."_s);
            return dnsPage(f)->errorAlert();
        case Box::dnsDelete: {
            f.clickDestination(Destination::dns);
            QTableView* table = f.child<QTableView>(u"dnsRecordTable"_s);
            // The menu is built for a position and not for a record, so the centre of the first
            // row's first cell selects that row's record.
            QMenu* menu = dnsPage(f)->buildContextMenu(table->visualRect(table->model()->index(0, 0)).center());
            menu->findChild<QAction*>(u"dnsContextDeleteAction"_s)->trigger();
            // The menu was never popped up, so nothing closes it and it is deleted here. The
            // confirmation is fetched afterwards and must not depend on it.
            delete menu;
            return dnsPage(f)->deleteConfirmation();
        }
        case Box::certificateDelete: {
            f.clickDestination(Destination::certificates);
            auto* page = f.window->certificatePage();
            // The demo's certificate no host uses: its confirmation says so in one sentence.
            QAbstractItemModel* model = page->table()->model();
            // The loop goes on after a match, so with several unused certificates it is the last
            // one that is selected when it ends.
            for (int row = 0; row < model->rowCount(); ++row) {
                if (f.store()
                        ->hostsUsing(model->index(row, 0).data(CertificateTableModel::CertificateIdRole).toLongLong())
                        .isEmpty())
                    page->table()->selectRow(row);
            }
            page->askToDeleteSelected();
            return page->deleteConfirmation();
        }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    // The two errors only inform and so have no destructive button; each of the three
    // confirmations has one.
    void everyAlertLooksAlike_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<bool>("hasDestructive");
        QTest::newRow("proxy error") << Box::proxyError << false;
        QTest::newRow("proxy delete") << Box::proxyDelete << true;
        QTest::newRow("UniFi error") << Box::dnsError << false;
        QTest::newRow("DNS delete") << Box::dnsDelete << true;
        QTest::newRow("certificate delete") << Box::certificateDelete << true;
    }

    void everyAlertLooksAlike()
    {
        QFETCH(Box, box);
        QFETCH(bool, hasDestructive);
        WindowFixture f;
        QVERIFY(f.exposed);
        // Guarded, because closing the alert may also delete it, and the last check still reads
        // this pointer.
        QPointer<QMessageBox> alert = open(f, box);
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());

        // QMessageBox itself gives its two labels these names: this one holds the main text and
        // the one below the informative text.
        auto* title = alert->findChild<QLabel*>(u"qt_msgbox_label"_s);
        QVERIFY(title);
        QVERIFY(title->font().bold());
        QVERIFY(title->font().pointSizeF() > alert->font().pointSizeF());
        // Wide enough that a sentence of the message takes one or two lines, not four.
        auto* message = alert->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
        QVERIFY(message);
        QVERIFY2(alert->width() >= 400, qPrintable(QString::number(alert->width())));
        // Two line spacings and 2 pixels to spare: at a spacing of 18 the limit is 38, which two
        // lines of 36 keep and three of 54 exceed.
        QVERIFY2(message->contentsRect().height() <= 2 * message->fontMetrics().lineSpacing() + 2,
                 qPrintable(QString::number(message->contentsRect().height())));

        int destructive = 0;
        for (QAbstractButton* button : alert->buttons()) {
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
            // Checked in both directions: a button with the destructive role must carry the mark
            // and its colour, and one with another role must not carry the mark.
            if (alert->buttonRole(button) == QMessageBox::DestructiveRole) {
                ++destructive;
                QVERIFY(ui::isDestructive(button));
                // The expected red is derived from the button's own palette, so the check holds
                // for light and dark colours alike.
                QCOMPARE(button->palette().color(QPalette::ButtonText), errorTextColor(button->palette()));
            } else {
                QVERIFY(!ui::isDestructive(button));
            }
        }
        QCOMPARE(destructive, hasDestructive ? 1 : 0);
        // Rejecting leaves the alert without confirming anything.
        alert->reject();
        QTRY_VERIFY(!alert || !alert->isVisible());
    }

    void dnsConfirmationIsTitledWithTheDomain()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QMessageBox* confirmation = open(f, Box::dnsDelete);
        QVERIFY(confirmation);
        QTableView* table = f.child<QTableView>(u"dnsRecordTable"_s);
        // Asking changes no record, so the first row still names the domain the confirmation was
        // opened for.
        const QString domain = table->model()->index(0, 0).data().toString();
        QCOMPARE(confirmation->windowTitle(), u"Delete "_s + domain + u'?');
        QCOMPARE(confirmation->text(), u"Delete "_s + domain + u'?');
        QCOMPARE(confirmation->findChild<QAbstractButton*>(u"dnsConfirmDeleteButton"_s)->text(),
                 u"Delete DNS Record"_s);
    }

    void deleteEntriesOfRowMenusReadInRed_data()
    {
        QTest::addColumn<bool>("dns");
        QTest::addColumn<QString>("deleteName");
        QTest::newRow("host menu") << false << u"contextDeleteHost"_s;
        QTest::newRow("DNS menu") << true << u"dnsContextDeleteAction"_s;
    }

    void deleteEntriesOfRowMenusReadInRed()
    {
        QFETCH(bool, dns);
        QFETCH(QString, deleteName);
        WindowFixture f;
        QVERIFY(f.exposed);
        QPointer<QMenu> menu;
        if (dns) {
            f.clickDestination(Destination::dns);
            QTableView* table = f.child<QTableView>(u"dnsRecordTable"_s);
            // The page only builds this menu, so the test pops it up itself; the host list's
            // function in the other branch does both.
            menu = dnsPage(f)->buildContextMenu(table->visualRect(table->model()->index(0, 0)).center());
            menu->popup(table->viewport()->mapToGlobal(QPoint(10, 10)));
        } else {
            menu = f.hostList()->openContextMenu(f.table()->visualRect(f.table()->model()->index(0, 0)).center());
        }
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // findChild sees only actions that the menu owns. One that was merely added to it belongs
        // to another object and is found by going through the menu's actions.
        QAction* remove = menu->findChild<QAction*>(deleteName);
        if (!remove) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == deleteName)
                    remove = action;
            }
        }
        QVERIFY(remove);
        QVERIFY(ui::isDestructive(remove));
        // Grabbed once the menu is visible and laid out, so that the action rectangles used below
        // match what was painted.
        const QImage image = menu->grab().toImage();
        const QColor red = errorTextColor(menu->palette());
        QVERIFY(holdsColour(image, menu->actionGeometry(remove), red));
        // The other entries keep the text colour.
        for (QAction* action : menu->actions()) {
            // Without this the test would also pass for a menu that is red throughout. Separators
            // have no text to look at.
            if (action != remove && !action->isSeparator())
                QVERIFY2(!holdsColour(image, menu->actionGeometry(action), red), qPrintable(action->text()));
        }
        menu->close();
    }

    void theCertificatePagesDeleteButtonIsMarked()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickDestination(Destination::certificates);
        auto* remove = f.child<QAbstractButton>(u"deleteCertificateButton"_s);
        QVERIFY(remove);
        QVERIFY(ui::isDestructive(remove));
        // The button for renewing is the counter-example: the mark must tell the two apart.
        QVERIFY(!ui::isDestructive(f.child<QAbstractButton>(u"renewCertificateButton"_s)));
    }
};

QTEST_MAIN(AlertStyleTest)
#include "tst_alertstyle.moc"
