#pragma once

#include <QString>
#include <optional>

namespace norvane {

class Store;

// "Connecting to 192.168.1.1…": what a page's footer and the window's status say while the store connects.
QString connectingText(const Store& store);

// Whether a change made in a sheet may still go to the workspace the sheet was opened on. A connect that runs
// is about to replace the demo workspace, and one that has connected has replaced it: the change is refused
// with a sentence the sheet shows, and the user's typing stays in the sheet.
class WorkspaceGuard
{
public:
    // store: none leaves every change to the sheet.
    explicit WorkspaceGuard(const Store* store);

    // None when the change may be made.
    std::optional<QString> refusal(const Store* store) const;
    // What the sheet's error line shows beside the refusal: the refusal while there is one, then nothing in
    // place of the refusal it showed last, else the sheet's own error as it is.
    QString errorText(const QString& shown, const std::optional<QString>& refusal);

private:
    bool m_openedOnDemo;
    QString m_shownRefusal;
};

} // namespace norvane
