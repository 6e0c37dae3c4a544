#pragma once

// The DNS record checks written out a second time, straight from their rules, so that the fuzzers can
// compare the real ones against them. inet_pton is the judge of both address forms.

#include "common/domainname.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <optional>

namespace norvane::fuzz::reference {

inline bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

inline bool isValidDomain(const QString& name, bool allowUnderscore)
{
    if (name.isEmpty() || name.size() > 127)
        return false;
    for (const QString& label : name.split(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            if (!(isAsciiAlnum(c) || c == QLatin1Char('-') || (allowUnderscore && c == QLatin1Char('_'))))
                return false;
        }
    }
    // An "xn--" label is IDNA's to judge: ICU's UTS #46 with the IDNA2008 rules, which the domain name
    // tests check case by case.
    for (const QString& label : name.split(QLatin1Char('.'))) {
        if (label.startsWith(QLatin1StringView("xn--"), Qt::CaseInsensitive))
            return domainToAce(name).has_value();
    }
    return true;
}

// inet_pton reads a C string: a text holding a NUL is no address, whatever comes before it.
inline bool ptonAccepts(int family, const QString& text)
{
    if (text.contains(QChar(u'\0')))
        return false;
    const QByteArray utf8 = text.toUtf8();
    unsigned char buffer[16];
    return inet_pton(family, utf8.constData(), buffer) == 1;
}

inline bool hasLeadingZero(const QString& text)
{
    for (const QString& part : text.split(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        if (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            return true;
    }
    return false;
}

inline bool isValidIPv4(const QString& text)
{
    return ptonAccepts(AF_INET, text) && !hasLeadingZero(text);
}

inline bool isValidIPv6(const QString& text)
{
    return !text.contains(QLatin1Char('%')) && ptonAccepts(AF_INET6, text);
}

inline bool isValidServiceLabel(const QString& label)
{
    if (label.size() < 2 || label.size() > 63 || !label.startsWith(QLatin1Char('_')))
        return false;
    if (label.at(1) == QLatin1Char('-') || label.endsWith(QLatin1Char('-')))
        return false;
    for (qsizetype i = 1; i < label.size(); ++i) {
        if (!(isAsciiAlnum(label.at(i)) || label.at(i) == QLatin1Char('-')))
            return false;
    }
    return true;
}

} // namespace norvane::fuzz::reference
