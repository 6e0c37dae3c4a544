#pragma once

#include <QString>

namespace norvane {

// The form in which the Domains page compares names: ASCII letters in lower case, without one trailing dot.
// A name already in that form comes back as the same shared string, so indexing tens of thousands of names
// allocates only for the few that need changing.
QString domainKey(const QString& name);

// "*.home.arpa" is a wildcard name; its suffix is "home.arpa". A name without the "*." prefix has none.
bool isWildcardKey(QStringView key);
QString wildcardSuffix(const QString& key);

} // namespace norvane
