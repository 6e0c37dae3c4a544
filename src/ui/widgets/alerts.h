#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;
class QObject;
class QWidget;

namespace norvane {

// A window-modal warning over parent: the title as its window title and its text, the informative text
// under it, both taken as plain text. Add its buttons, then give it ui::styleAlert().
QMessageBox* makeWarning(QWidget* parent, const QString& objectName, const QString& title, const QString& informative);

// The question asked before something is deleted.
struct DeleteQuestion
{
    QString objectName;
    // "Delete …?", as the title and the text.
    QString title;
    // What deleting it does.
    QString informative;
    // The destructive button's text.
    QString deleteText;
    QString deleteButtonName = QStringLiteral("deleteButton");
    QString cancelButtonName = QStringLiteral("cancelButton");
};

// Opens the question as a warning over parent with the destructive button and Cancel, which is the default
// and what Escape answers. open holds the box while it is shown: a box still open there is cancelled first,
// and open is cleared as the box closes (it is deleted later). deleting runs, on context, when the
// destructive button closed the box; context owns open.
void confirmDeletion(QWidget* parent, QObject* context, QPointer<QMessageBox>& open, const DeleteQuestion& question,
                     std::function<void()> deleting);

} // namespace norvane
