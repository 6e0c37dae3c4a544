// Every text of every page stays readable across a light/dark switch while the window runs: the palette is
// switched both ways, and for each page the window is drawn and every text it shows (labels, buttons, fields,
// table cells and headers, sidebar rows) is read off the picture against its own background: at least 4.5:1.
// The borders of text fields stand out from what is around them by at least 3:1.

#include "dns/dnsrecordeditor.h"
#include "dns/unifidnsview.h"
#include "proxy/hosteditor.h"
#include "sheettour.h"
#include "widgets/applicationstyle.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTableView>
#include <QtTest>
#include <cmath>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a region of the picture shows: its background (the colour most of it has) and how far the pixel
// that stands out most (the core of the glyphs) is from it.
struct Reading
{
    QColor background;
    QColor text;
    double ratio = 1;
};

Reading read(const QImage& image, const QRect& region)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    Reading reading;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor::fromRgb(it.key()), reading.background);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.text = QColor::fromRgb(it.key());
        }
    }
    return reading;
}

// Whether a widget is drawn in the picture: shown, enabled (disabled text need not meet the ratio) and not
// clipped away.
bool drawn(const QWidget* widget, const QWidget* root)
{
    return widget->isVisibleTo(root) && widget->isEnabled() && !widget->visibleRegion().isEmpty();
}

// The part of a widget where its text is drawn, in the root's coordinates, clipped to what is visible.
QRect textArea(const QWidget* widget, const QRect& local, const QWidget* root)
{
    const QRect visible = widget->visibleRegion().boundingRect().intersected(local);
    return QRect(widget->mapTo(root, visible.topLeft()), visible.size());
}

struct Check
{
    QString what;
    QRect area;
};

// The text areas of a window or sheet: every label, button, field, picker, table cell and header section,
// and sidebar row with a text.
QList<Check> textAreas(QWidget* root)
{
    QList<Check> checks;
    const auto add = [&](const QWidget* widget, const QString& text, const QRect& local) {
        if (text.trimmed().isEmpty())
            return;
        const QRect area = textArea(widget, local, root);
        // A text its scroll area has cut to a sliver (a row half scrolled out of view) shows no glyph's core
        // in any palette; it is read where it is shown.
        if (area.height() < qMin(local.height(), widget->fontMetrics().height()) / 2)
            return;
        if (area.width() > 2 && area.height() > 2)
            checks.append(
                { widget->objectName() + u' ' + QLatin1StringView(widget->metaObject()->className()) + u": " + text,
                  area });
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : std::as_const(widgets)) {
        if (!drawn(widget, root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(label, label->text(), label->contentsRect());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (!qobject_cast<QPushButton*>(button) || contents.isEmpty())
                contents = button->rect().adjusted(2, 2, -2, -2);
            add(button, button->text(), contents);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            add(edit, edit->text().isEmpty() ? edit->placeholderText() : edit->text(),
                edit->rect().adjusted(4, 4, -4, -4));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            add(combo, combo->currentText(),
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            for (int section = 0; section < header->count(); ++section) {
                const QString text = header->model()->headerData(section, header->orientation()).toString();
                const QRect rect(header->sectionViewportPosition(section) + 3, 2, header->sectionSize(section) - 6,
                                 header->height() - 4);
                add(header->viewport(), text, rect);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            if (!model)
                continue;
            for (int row = 0; row < qMin(model->rowCount(), 8); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    add(view->viewport(), index.data().toString(), view->visualRect(index).adjusted(2, 1, -2, -1));
                }
            }
        }
    }
    return checks;
}

QStringList unreadableTexts(QWidget* root, const QString& where)
{
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList failures;
    for (const Check& check : textAreas(root)) {
        const Reading reading = read(image, check.area);
        if (reading.ratio < 4.5)
            failures << u"%1: %2 (%3 on %4, %5:1)"_s
                            .arg(where, check.what, reading.text.name(), reading.background.name())
                            .arg(reading.ratio, 0, 'f', 2);
    }
    return failures;
}

// Each text field's border against what surrounds it, read on its left edge half-way down.
QStringList faintFieldBorders(QWidget* root, const QString& where)
{
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList failures;
    QList<QWidget*> fields;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // The pickers' and spin boxes' own line edits have no frame of their own; a spin box has one around them.
        if (!qobject_cast<QComboBox*>(edit->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            fields << edit;
    }
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        fields << box;
    for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>())
        fields << edit;
    for (QWidget* field : std::as_const(fields)) {
        if (!drawn(field, root))
            continue;
        const QPoint origin = field->mapTo(root, QPoint(0, field->height() / 2));
        const QColor outside = image.pixelColor(origin.x() - 2, origin.y());
        double best = 1;
        for (int dx = 0; dx < 2; ++dx)
            best = std::max(best, contrast(image.pixelColor(origin.x() + dx, origin.y()), outside));
        if (best < 3)
            failures << u"%1: border of %2 (%3:1)"_s.arg(where, field->objectName()).arg(best, 0, 'f', 2);
    }
    return failures;
}

} // namespace

class ContrastTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    QPalette m_stylePalette;

    static QList<ProxyHost> hosts()
    {
        return { makeHost(1, { u"alpha.home.arpa"_s }, u"10.0.0.1"_s, 8080, true, 1),
                 makeHost(2, { u"beta.home.arpa"_s }, u"10.0.0.2"_s, 3000, false) };
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
        ui::installApplicationStyle();
        m_stylePalette = QApplication::palette();
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    void cleanup() { QApplication::setPalette(m_stylePalette); }

    void everyTextStaysReadableAcrossASwitch_data()
    {
        QTest::addColumn<QPalette>("before");
        QTest::addColumn<QPalette>("after");
        QTest::newRow("light to dark") << lightPalette() << darkPalette();
        QTest::newRow("dark to light") << darkPalette() << lightPalette();
        QTest::newRow("style's own to dark") << m_stylePalette << darkPalette();
    }

    void everyTextStaysReadableAcrossASwitch()
    {
        QFETCH(QPalette, before);
        QFETCH(QPalette, after);
        QApplication::setPalette(before);
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        f.window->setSelectedID(1);
        // Every page is shown once under the first palette, as a user would have seen them.
        for (Destination destination : Destinations::allCases)
            f.window->setDestination(destination);
        f.window->setDestination(Destination::hosts);

        QApplication::setPalette(after);
        QStringList failures;
        for (Destination destination : Destinations::allCases) {
            f.window->setDestination(destination);
            QCoreApplication::processEvents();
            const QString where = Destinations::rawValue(destination);
            failures << unreadableTexts(f.window.get(), where) << faintFieldBorders(f.window.get(), where);
        }
        for (const QString& failure : std::as_const(failures))
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(u"%1 unreadable, listed above"_s.arg(failures.size())));
    }

    void sheetsStayReadableAcrossASwitch_data() { everyTextStaysReadableAcrossASwitch_data(); }

    void sheetsStayReadableAcrossASwitch()
    {
        QFETCH(QPalette, before);
        QFETCH(QPalette, after);
        QApplication::setPalette(before);
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        f.proxy()->editHost(f.store()->hosts().first());
        QTRY_VERIFY(f.proxy()->hostEditor());
        f.clickDestination(Destination::dns);
        auto* page = f.window->dnsPage();
        QTest::keyClick(f.window.get(), Qt::Key_Escape);
        QTest::keyClick(f.child<QWidget>(u"dnsRecordTable"_s), Qt::Key_N, Qt::ControlModifier);

        QApplication::setPalette(after);
        QStringList failures;
        QWidget* hostEditor = f.proxy()->hostEditor();
        QTRY_VERIFY(hostEditor && hostEditor->isVisible());
        QCoreApplication::processEvents();
        failures << unreadableTexts(hostEditor, u"host editor"_s) << faintFieldBorders(hostEditor, u"host editor"_s);
        if (QWidget* dnsEditor = page->editor()) {
            QTRY_VERIFY(dnsEditor->isVisible());
            failures << unreadableTexts(dnsEditor, u"DNS editor"_s) << faintFieldBorders(dnsEditor, u"DNS editor"_s);
        }
        for (const QString& failure : std::as_const(failures))
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(u"%1 unreadable, listed above"_s.arg(failures.size())));
    }

    void certificateSheetsAndEditorTabsStayReadableAcrossASwitch_data() { everyTextStaysReadableAcrossASwitch_data(); }

    // The certificate sheets (the DNS challenge's part shown too) and each tab of the host editor.
    void certificateSheetsAndEditorTabsStayReadableAcrossASwitch()
    {
        QFETCH(QPalette, before);
        QFETCH(QPalette, after);
        QApplication::setPalette(before);
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        QStringList failures;
        const auto check = [&](QWidget* sheet, const QString& where) {
            QApplication::setPalette(after);
            QCoreApplication::processEvents();
            failures << unreadableTexts(sheet, where) << faintFieldBorders(sheet, where);
            QApplication::setPalette(before);
        };
        visitCertificateSheetsAndEditorTabs(f, f.store()->hosts().first(), check);
        if (QTest::currentTestFailed())
            return;
        for (const QString& failure : std::as_const(failures))
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(u"%1 unreadable, listed above"_s.arg(failures.size())));
    }
};

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
