// The snake_case rule of the proxy server's keys, against a second writing of it as a regular expression.
// Dictionaries: proxy
#include "fuzzsupport.h"
#include "proxy/proxyhost.h"

#include <QRegularExpression>

using namespace norvane;

namespace {
bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QString name;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            name.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    } else {
        name = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    }
    const QString snake = toSnakeCase(name);

    // Every character stays, lower-cased one for one; only underscores are added.
    const qsizetype added = snake.count(QLatin1Char('_')) - name.count(QLatin1Char('_'));
    fuzz::expect(added >= 0 && snake.size() == name.size() + added, "toSnakeCase lost or added characters");

    if (isAscii(name)) {
        static const QRegularExpression boundary(QStringLiteral("([a-z0-9])(?=[A-Z])"));
        QString expected = name;
        expected.replace(boundary, QStringLiteral("\\1_"));
        fuzz::expect(snake == expected.toLower(), "toSnakeCase breaks words elsewhere than its rule");
        fuzz::expect(toSnakeCase(snake) == snake, "a snake_case key changes again");
    }
    return 0;
}
