#pragma once

namespace norvane {

// Installs the application's built-in translation: English, which gives the counted texts their singular
// ("1 host" for "%n hosts"). Called once after the QCoreApplication exists; returns whether it loaded.
bool installTranslations();

} // namespace norvane
