// The Help menu's "About Norvane", driven through the real window's menu bar: the box shows the version the
// build gives, the Qt it runs on, the licence of LICENSE and the address that the AppStream metainfo names; it
// opens once, closes, and every text of it is translated.

#include "aboutdialog.h"
#include "windowfixture.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// Each test builds its own WindowFixture and reads the box through object names. Most reach it
// through openAbout, which clicks its way along the menu bar and gives null when a step fails, so
// a QVERIFY on its result has to come before the pointer is used. The expected licence and address
// are read at run time from the source tree through sourceFile, so a change there without one in
// the box fails the test. The translation test installs a marking translator before it builds its
// window and looks for texts that come back unmarked.
QString sourceFile(const QString& path)
{
    QFile file(QStringLiteral(NORVANE_SOURCE_DIR) + u'/' + path);
    // A file that cannot be opened reads as empty, so a caller's own check fails: split into lines
    // it gives a list of one, and no pattern matches in it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A translation that marks every text it is asked for.
class MarkingTranslator : public QTranslator
{
public:
    // The context, the disambiguation and the count are ignored, so "About Norvane" becomes
    // "[About Norvane]" wherever it is asked for. A text that never went through translation has
    // no bracket, which is what the test searches for.
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return u'[' + QString::fromUtf8(source) + u']';
    }
    // A QTranslator without a loaded file calls itself empty, and installTranslator then returns
    // false and tells no widget of a language change.
    bool isEmpty() const override { return false; }
};

} // namespace

class AboutDialogTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // Opens Help in the menu bar and clicks "About Norvane" in it.
    static QDialog* openAbout(WindowFixture& f)
    {
        QMenuBar* bar = f.window->menuBar();
        // The list is tested for being empty first, since constLast needs at least one element.
        QAction* helpEntry = bar->actions().isEmpty() ? nullptr : bar->actions().constLast();
        if (!helpEntry || !helpEntry->menu() || helpEntry->menu()->objectName() != u"helpMenu")
            return nullptr;
        QMenu* help = helpEntry->menu();
        // Menu entries are not widgets of their own, so the click goes to the centre of the
        // entry's rectangle inside the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(helpEntry).center());
        if (!QTest::qWaitFor([help] { return help->isVisible(); }))
            return nullptr;
        QAction* about = f.action("aboutAction");
        // The action is looked up in the whole window, so this makes sure that it really sits in
        // Help; for an action of another menu there would be no rectangle here to click.
        if (!help->actions().contains(about))
            return nullptr;
        QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(about).center());
        QDialog* dialog = nullptr;
        // Each poll looks the dialog up anew. After a timeout the pointer may still hold a box
        // that never became visible, hence the result of the wait decides what is returned.
        const bool shown = QTest::qWaitFor([&] {
            dialog = f.window->findChild<QDialog*>(u"aboutDialog"_s);
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void helpMenuIsLastAndNamesTheCommand()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QAction* last = f.window->menuBar()->actions().constLast();
        QCOMPARE(last->text(), u"&Help"_s);
        QAction* about = f.action("aboutAction");
        QCOMPARE(about->text(), u"&About Norvane"_s);
        // The role lets macOS move the entry to the application menu, where its users look for it.
        QCOMPARE(about->menuRole(), QAction::AboutRole);
    }

    void aboutShowsVersionQtLicenceAndAddress()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QDialog* about = openAbout(f);
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), u"About Norvane"_s);
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        const auto label = [about](const char* name) { return about->findChild<QLabel*>(QLatin1StringView(name)); };

        QCOMPARE(label("aboutName")->text(), u"Norvane"_s);
        QCOMPARE(label("aboutVersion")->text(), u"Version "_s + QStringLiteral(NORVANE_EXPECTED_VERSION));
        // qVersion is the version of the Qt library loaded at run time, which can differ from the
        // one the test was compiled against.
        QCOMPARE(label("aboutQtVersion")->text(), u"Uses Qt %1."_s.arg(QString::fromLatin1(qVersion())));

        // The licence and its holder as LICENSE states them.
        const QStringList licence = sourceFile(u"LICENSE"_s).split(u'\n');
        // More than three lines also proves that LICENSE was found and read.
        QVERIFY(licence.size() > 3);
        QVERIFY2(label("aboutLicense")->text().contains(licence.first()), qPrintable(licence.first()));
        const QRegularExpressionMatch holder
            = QRegularExpression(u"^Copyright \\(c\\) (.+)$"_s, QRegularExpression::MultilineOption)
                  .match(licence.join(u'\n'));
        QVERIFY(holder.hasMatch());
        QCOMPARE(label("aboutCopyright")->text(), u"Copyright \u00a9 "_s + holder.captured(1));

        // The address the metainfo gives software centres, as a link that opens in the browser.
        const QRegularExpressionMatch homepage = QRegularExpression(u"<url type=\"homepage\">([^<]+)</url>"_s)
                                                     .match(sourceFile(u"data/org.norvane.Norvane.metainfo.xml"_s));
        QVERIFY(homepage.hasMatch());
        QLabel* link = label("aboutHomepage");
        QVERIFY(link->text().contains(u"href=\"%1\""_s.arg(homepage.captured(1))));
        // Without this a QLabel only emits a signal for a clicked link; the keyboard flag checked
        // next makes the link reachable without a mouse.
        QVERIFY(link->openExternalLinks());
        QVERIFY(link->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
        // Every other text is plain.
        for (QLabel* each : about->findChildren<QLabel*>()) {
            if (each != link && !each->text().isEmpty())
                QCOMPARE(each->textFormat(), Qt::PlainText);
        }
    }

    void aboutOpensOnceAndCloses()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QDialog* about = openAbout(f);
        QVERIFY(about);
        // Asking again brings the same box forward.
        f.action("aboutAction")->trigger();
        // The entry is triggered and not clicked, because the window-modal box keeps mouse input
        // from the menu bar behind it.
        QCOMPARE(f.window->findChildren<QDialog*>(u"aboutDialog"_s).size(), 1);
        QTRY_VERIFY(about->isActiveWindow());

        // A QPointer turns null when its object is destroyed, so the wait below proves that the
        // box is deleted and not merely hidden.
        QPointer<QDialog> closing = about;
        QTest::mouseClick(about->findChild<QPushButton*>(u"aboutCloseButton"_s), Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QVERIFY(openAbout(f));
        QTest::keyClick(f.window->findChild<QDialog*>(u"aboutDialog"_s), Qt::Key_Escape);
        QTRY_VERIFY(!f.window->findChild<QDialog*>(u"aboutDialog"_s));
    }

    void everyTextOfTheAboutBoxIsTranslated()
    {
        // Declared before the fixture so that it outlives the window, and installed first so that
        // texts set while the window is built pass through it.
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        WindowFixture f;
        QVERIFY(f.exposed);
        QAction* help = f.window->menuBar()->actions().constLast();
        QCOMPARE(help->text(), u"[&Help]"_s);
        QCOMPARE(f.action("aboutAction")->text(), u"[&About Norvane]"_s);
        QDialog* about = AboutDialog::present(f.window.get());
        QCOMPARE(about->windowTitle(), u"[About Norvane]"_s);
        QStringList unmarked;
        for (QLabel* label : about->findChildren<QLabel*>()) {
            const QString text = label->text();
            // The link's text is the address itself.
            if (!text.isEmpty() && label->objectName() != u"aboutHomepage" && !text.startsWith(u'['))
                unmarked << label->objectName() + u": " + text;
        }
        for (QPushButton* button : about->findChildren<QPushButton*>()) {
            if (!button->text().startsWith(u'['))
                unmarked << button->objectName() + u": " + button->text();
        }
        // Joined into one string, so a failure prints each unmarked text with the name of its
        // widget.
        QCOMPARE(unmarked.join(u"; "), QString());
        QVERIFY(about->findChild<QLabel*>(u"aboutHomepage"_s)->accessibleName().startsWith(u'['));
        QCoreApplication::removeTranslator(&translator);
    }
};

QTEST_MAIN(AboutDialogTest)
#include "tst_aboutdialog.moc"
