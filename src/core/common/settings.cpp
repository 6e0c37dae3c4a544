#include "common/settings.h"

namespace norvane {

std::unique_ptr<QSettings> makeAppSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Norvane"), QStringLiteral("Norvane"));
}

void writeThrough(QSettings& settings, const QString& key, const QVariant& value)
{
    settings.setValue(key, value);
    settings.sync();
}

} // namespace norvane
