/*
 * Checks the collation helpers with fixed examples. Sorting must ignore case and read runs of
 * digits as numbers under each of three default locales. Containment must ignore case and the way
 * an accent is encoded, yet still tell an accented letter from a plain one.
 */
#include "common/collation.h"

#include <QLocale>
#include <QTest>
#include <algorithm>
#include <thread>

using namespace norvane;

class TestCollation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardOrderIsCaseInsensitiveAndNumeric_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("en_US") << QStringLiteral("en_US");
        QTest::newRow("de_DE") << QStringLiteral("de_DE");
    }

    void standardOrderIsCaseInsensitiveAndNumeric()
    {
        QFETCH(QString, locale);
        // The collator is built per thread from the default locale, so check on a fresh thread.
        QLocale::setDefault(QLocale(locale));
        QStringList sorted;
        std::thread worker([&] {
            QStringList names{ QStringLiteral("host10"), QStringLiteral("Host2"), QStringLiteral("host9"),
                               QStringLiteral("host1") };
            // Plain character order would put "host10" before "host9" and "Host2" before them all.
            std::stable_sort(names.begin(), names.end(),
                             [](const QString& a, const QString& b) { return localizedStandardCompare(a, b) < 0; });
            sorted = names;
        });
        // Joining first makes the worker's write to sorted visible here and keeps the default
        // locale in place until the worker has used it.
        worker.join();
        QLocale::setDefault(QLocale::system());
        QCOMPARE(sorted,
                 (QStringList{ QStringLiteral("host1"), QStringLiteral("Host2"), QStringLiteral("host9"),
                               QStringLiteral("host10") }));
    }

    void containmentIgnoresCaseAndComposition_data()
    {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("contains");
        QTest::newRow("empty needle") << QStringLiteral("photos.home.arpa") << QString() << true;
        QTest::newRow("upper-case needle") << QStringLiteral("photos.home.arpa") << QStringLiteral("PHOTOS") << true;
        QTest::newRow("absent") << QStringLiteral("photos.home.arpa") << QStringLiteral("git") << false;
        // The haystack has é as one code point, the needle as e followed by a combining accent;
        // both spell the same text.
        QTest::newRow("decomposed needle")
            << QStringLiteral("caf\u00e9.home.arpa") << QStringLiteral("cafe\u0301") << true;
        // Here the needle has a plain e, which must not match é.
        QTest::newRow("diacritics count") << QStringLiteral("caf\u00e9.home.arpa") << QStringLiteral("cafe.") << false;
    }

    void containmentIgnoresCaseAndComposition()
    {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        QFETCH(bool, contains);
        QCOMPARE(localizedCaseInsensitiveContains(haystack, needle), contains);
    }
};

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
