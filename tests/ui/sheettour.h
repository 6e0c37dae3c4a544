#pragma once

// The certificate sheets and the host editor's tabs one after another, for the tests that look at each of
// them the same way.

#include "proxy/certificatetable.h"
#include "proxy/customcertificatesheet.h"
#include "proxy/hosteditor.h"
#include "proxy/letsencryptsheet.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTest>
#include <functional>

namespace norvane::test {

// From the window's certificate page: the Let's Encrypt sheet, then again with its DNS challenge's part shown,
// and the custom certificate sheet, each closed before the next; then the editor of host, tab by tab. check
// gets each as it is shown and what a failure calls it. A sheet that does not show or close fails the test and
// returns at once.
inline void visitCertificateSheetsAndEditorTabs(const WindowFixture& f, const ProxyHost& host,
                                                const std::function<void(QWidget*, const QString&)>& check)
{
    f.clickDestination(Destination::certificates);
    auto* page = f.window->certificatePage();
    page->requestCertificate();
    QTRY_VERIFY(page->letsEncryptSheet() && page->letsEncryptSheet()->isVisible());
    check(page->letsEncryptSheet(), QStringLiteral("Let's Encrypt sheet"));
    page->letsEncryptSheet()->findChild<QCheckBox*>(QStringLiteral("dnsChallengeField"))->setChecked(true);
    check(page->letsEncryptSheet(), QStringLiteral("Let's Encrypt sheet, DNS challenge"));
    page->letsEncryptSheet()->reject();
    QTRY_VERIFY(!page->letsEncryptSheet());

    page->uploadCertificate();
    QTRY_VERIFY(page->customSheet() && page->customSheet()->isVisible());
    check(page->customSheet(), QStringLiteral("custom certificate sheet"));
    page->customSheet()->reject();
    QTRY_VERIFY(!page->customSheet());

    f.proxy()->editHost(host);
    QTRY_VERIFY(f.proxy()->hostEditor() && f.proxy()->hostEditor()->isVisible());
    QWidget* editor = f.proxy()->hostEditor();
    auto* tabs = editor->findChild<QTabWidget*>(QStringLiteral("editorTabs"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        check(editor, QStringLiteral("host editor, ") + tabs->tabText(tab));
    }
}

} // namespace norvane::test
