#include "domains/domainname.h"

namespace norvane {

QString domainKey(const QString& name)
{
    bool upper = false;
    for (const QChar c : name) {
        if (c >= u'A' && c <= u'Z') {
            upper = true;
            break;
        }
    }
    const bool trailingDot = name.endsWith(u'.');
    if (!upper && !trailingDot)
        return name;
    QString key = name;
    if (trailingDot)
        key.chop(1);
    // DNS compares names case-insensitively in ASCII only; other letters are left as they are.
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

bool isWildcardKey(QStringView key)
{
    return key.startsWith(QLatin1StringView("*."));
}

QString wildcardSuffix(const QString& key)
{
    return isWildcardKey(key) ? key.mid(2) : QString();
}

} // namespace norvane
