#include "widgets/displaytext.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

namespace norvane {

namespace {

// Characters that show nothing of themselves but break a line, reorder the text around them or join and
// split it invisibly: every control (C0, DEL, C1), every format character (among them the bidi marks,
// embeddings, overrides and isolates, the zero-width characters, the soft hyphen and the byte-order mark),
// the line and paragraph separators and any surrogate left unpaired.
bool isHidden(char32_t c, QChar::Category category)
{
    switch (category) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Invisible by use though not by category: the Hangul fillers and the Mongolian vowel separator.
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x180E;
}

void appendEscape(QString& out, char32_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1StringView("\\n");
        return;
    case u'\r':
        out += QLatin1StringView("\\r");
        return;
    case u'\t':
        out += QLatin1StringView("\\t");
        return;
    default:
        break;
    }
    const bool wide = c > 0xFFFF;
    out += wide ? QLatin1StringView("\\U") : QLatin1StringView("\\u");
    out += QString::number(uint(c), 16).toUpper().rightJustified(wide ? 8 : 4, QLatin1Char('0'));
}

} // namespace

QString displayText(const QString& text)
{
    // Most names hold nothing to escape: they are handed back as they are, shared, without a copy.
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
            continue;
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
        if (isHidden(c, QChar::category(c))) {
            first = i;
            break;
        }
        if (c > 0xFFFF)
            ++i;
    }
    if (first < 0)
        return text;

    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t c = ch.unicode();
        qsizetype length = 1;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
            length = 2;
        }
        if (isHidden(c, QChar::category(c)))
            appendEscape(out, c);
        else
            out += QStringView(text).mid(i, length);
        i += length - 1;
    }
    return out;
}

QString displayName(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("norvane::DisplayText", "(no name)");
    return displayText(name);
}

QString toolTipText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // Qt guesses whether a tooltip is rich text; the leading tag settles it, so "&amp;" never shows raw.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + displayText(text).toHtmlEscaped()
        + QStringLiteral("</p>");
}

QString menuText(const QString& text)
{
    QString shown = displayText(text);
    shown.replace(QLatin1Char('&'), QLatin1StringView("&&"));
    return shown;
}

void setPlainText(QMessageBox* box)
{
    box->setTextFormat(Qt::PlainText);
    // QMessageBox gives its format to an informative label that exists at the time only.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

QString displayLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = displayText(line);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace norvane
