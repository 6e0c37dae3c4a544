#include "common/domainname.h"

#include <QList>
#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/uidna.h>

namespace norvane {

namespace {

// ICU's UTS #46 instance is immutable once made, so one serves every thread.
const UIDNA* uts46()
{
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_CHECK_CONTEXTO
                                          | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return idna;
}

using Conversion = int32_t (*)(const UIDNA*, const UChar*, int32_t, UChar*, int32_t, UIDNAInfo*, UErrorCode*);

// Far beyond the 253 bytes of a DNS name: a longer text is refused without handing it to ICU.
constexpr qsizetype longestName = 1024;

// The converted name, or nothing when ICU finds fault with any label.
std::optional<QString> convert(Conversion conversion, QStringView name)
{
    const UIDNA* idna = uts46();
    if (!idna || name.size() > longestName)
        return std::nullopt;
    QString out(name.size() * 2 + 16, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = conversion(idna, reinterpret_cast<const UChar*>(name.utf16()), int32_t(name.size()),
                                          reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(status) || info.errors != 0)
            return std::nullopt;
        out.truncate(length);
        return out;
    }
    return std::nullopt;
}

// What IDNA2008 lets a label hold beyond ASCII (RFC 5892): letters, marks and digits, with the code points it
// names as exceptions. UTS #46 alone also lets symbols and emoji through. The joiners and the contextual
// characters are PVALID only where ICU's CONTEXTJ and CONTEXTO checks have found their context right.
bool permittedByIdna2008(char32_t c)
{
    if (c < 0x80)
        return true;
    switch (c) {
    case 0x00DF: // ß
    case 0x03C2: // ς
    case 0x06FD:
    case 0x06FE:
    case 0x0F0B:
    case 0x3007:
    case 0x200C: // the joiners
    case 0x200D:
    case 0x00B7: // the contextual characters
    case 0x0375:
    case 0x05F3:
    case 0x05F4:
    case 0x30FB:
        return true;
    case 0x0640:
    case 0x07FA:
    case 0x302E:
    case 0x302F:
    case 0x303B:
        return false;
    default:
        break;
    }
    const auto within = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    // Vertical kana repeat marks, old Hangul jamo, and the marks of symbols and of music.
    if (within(0x3031, 0x3035) || within(0x1100, 0x11FF) || within(0xA960, 0xA97F) || within(0xD7B0, 0xD7FF)
        || within(0x20D0, 0x20FF) || within(0x1D100, 0x1D24F))
        return false;
    switch (u_charType(UChar32(c))) {
    case U_LOWERCASE_LETTER:
    case U_OTHER_LETTER:
    case U_MODIFIER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
        return true;
    default:
        return false;
    }
}

// The name in Unicode as UTS #46 maps it (case folded, NFC), when IDNA2008 takes every label.
std::optional<QString> idnaUnicode(QStringView name)
{
    std::optional<QString> unicode = convert(uidna_nameToUnicode, name);
    if (!unicode)
        return std::nullopt;
    for (const char32_t c : unicode->toUcs4()) {
        if (!permittedByIdna2008(c))
            return std::nullopt;
    }
    return unicode;
}

bool isAscii(QStringView name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool hasAceLabel(QStringView name)
{
    // Every host's name passes here when the Domains page indexes them: one pass over the units.
    const qsizetype size = name.size();
    for (qsizetype i = 0; i + 4 <= size; ++i) {
        if ((i == 0 || name[i - 1] == u'.') && (name[i].unicode() | 0x20) == u'x'
            && (name[i + 1].unicode() | 0x20) == u'n' && name[i + 2] == u'-' && name[i + 3] == u'-')
            return true;
    }
    return false;
}

// DNS compares names case-insensitively in ASCII only; other letters are left as they are.
QString foldAscii(const QString& name)
{
    QString key = name;
    if (key.endsWith(u'.'))
        key.chop(1);
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

} // namespace

std::optional<QString> domainToAce(const QString& name)
{
    QStringView rest(name);
    if (rest.endsWith(u'.'))
        rest.chop(1);
    if (isAscii(rest) && !hasAceLabel(rest))
        return foldAscii(name);
    const std::optional<QString> unicode = idnaUnicode(rest);
    if (!unicode)
        return std::nullopt;
    return convert(uidna_nameToASCII, *unicode);
}

QString domainToUnicode(const QString& name)
{
    if (!hasAceLabel(name))
        return name;
    return idnaUnicode(name).value_or(name);
}

QString domainKey(const QString& name)
{
    // Tens of thousands of names pass here on every change of a list: four UTF-16 units are looked at in one
    // 64-bit word. For a unit below U+0080, adding 0x7FBF sets its top bit exactly when it is at least 'A', and
    // adding 0x7FA5 exactly when it is above 'Z', without a carry into the next unit.
    const char16_t* const units = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype size = name.size();
    constexpr quint64 topBits = 0x8000800080008000ULL;
    constexpr quint64 aboveAscii = 0xFF80FF80FF80FF80ULL;
    quint64 seen = 0;
    quint64 upper = 0;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        seen |= word;
        upper |= (word + 0x7FBF7FBF7FBF7FBFULL) & ~(word + 0x7FA57FA57FA57FA5ULL) & topBits;
    }
    bool upperTail = false;
    for (; i < size; ++i) {
        seen |= units[i];
        upperTail = upperTail || (units[i] >= u'A' && units[i] <= u'Z');
    }
    if (seen & aboveAscii) {
        // Any other character: the name is compared in its ACE form.
        if (std::optional<QString> ace = domainToAce(name))
            return *std::move(ace);
        return foldAscii(name);
    }
    const bool trailingDot = size > 0 && units[size - 1] == u'.';
    if (upper == 0 && !upperTail && !trailingDot)
        return name;
    return foldAscii(name);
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
