#include "translations.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

// Q_INIT_RESOURCE must be used outside a namespace; the resource lives in a static library.
static void norvaneInitTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

namespace norvane {

bool installTranslations()
{
    static QPointer<QTranslator> english;
    if (english)
        return true;
    norvaneInitTranslationResources();
    // The sources are English; this file only adds the plural forms, whatever the user's language, until
    // other languages ship (they would be installed after it and take precedence).
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/norvane_en.qm")) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    english = translator;
    return true;
}

} // namespace norvane
