#include "domains/domainname.h"

#include <cstring>

namespace norvane {

QString domainKey(const QString& name)
{
    // Tens of thousands of names pass here on every change of a list: four UTF-16 units are looked at in one
    // 64-bit word. For a unit below U+8000, adding 0x7FBF sets its top bit exactly when it is at least 'A', and
    // adding 0x7FA5 exactly when it is above 'Z', without a carry into the next unit.
    const char16_t* const units = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype size = name.size();
    constexpr quint64 topBits = 0x8000800080008000ULL;
    const auto isUpper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    bool upper = false;
    qsizetype i = 0;
    for (; !upper && i + 4 <= size; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        if (word & topBits)
            upper = isUpper(units[i]) || isUpper(units[i + 1]) || isUpper(units[i + 2]) || isUpper(units[i + 3]);
        else
            upper = ((word + 0x7FBF7FBF7FBF7FBFULL) & ~(word + 0x7FA57FA57FA57FA5ULL) & topBits) != 0;
    }
    for (; !upper && i < size; ++i)
        upper = isUpper(units[i]);
    const bool trailingDot = size > 0 && units[size - 1] == u'.';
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
