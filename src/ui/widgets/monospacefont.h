#pragma once

#include <QFont>

namespace norvane {

// The font of text that lines up in columns (nginx directives, a DNS provider's credentials): the system's
// fixed font, or where its glyphs are not all one width, the first installed family whose glyphs are.
QFont monospaceFont();

// Whether every glyph of the font advances by the same width, measured: fontconfig's spacing, which
// QFontInfo::fixedPitch() reads, is missing from some monospaced fonts (Noto Sans Mono declares none).
bool hasEqualAdvances(const QFont& font);

} // namespace norvane
