#pragma once

#include <QString>
#include <optional>

namespace norvane {

// A domain name in the form the DNS sends it: labels in ASCII (Unicode ones as "xn--" labels), lower case,
// without one trailing dot; "bücher.home.arpa" is "xn--bcher-kva.home.arpa". Names with Unicode or "xn--"
// labels go by IDNA2008 (UTS #46, nontransitional, with the bidi, joiner and contextual rules, and no symbols):
// nothing for a name it refuses. A name in plain ASCII only loses its capitals and trailing dot; what else
// makes it valid is for the DNS record and the proxy host to say.
std::optional<QString> domainToAce(const QString& name);

// The name as the user reads it: "xn--" labels in Unicode, everything else as written. A name whose "xn--"
// labels IDNA2008 refuses stays as written, so that nothing is hidden behind a wrong reading.
QString domainToUnicode(const QString& name);

// The form in which the Domains page compares names: domainToAce(), or for a name that IDNA refuses, the
// name with its ASCII letters in lower case and without one trailing dot. A name already in that form comes
// back as the same shared string, so indexing tens of thousands of names allocates only for the few that need
// changing.
QString domainKey(const QString& name);

// "*.home.arpa" is a wildcard name; its suffix is "home.arpa". A name without the "*." prefix has none.
bool isWildcardKey(QStringView key);
QString wildcardSuffix(const QString& key);

} // namespace norvane
