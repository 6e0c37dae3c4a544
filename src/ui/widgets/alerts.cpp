/*
 * Builds warning boxes and runs the delete question on top of them without blocking:
 * confirmDeletion() opens the box and returns, and the finished handler later acts on the answer.
 */
#include "widgets/alerts.h"

#include "widgets/displaytext.h"
#include "widgets/uistyle.h"

#include <QMessageBox>
#include <QPushButton>

namespace norvane {

QMessageBox* makeWarning(QWidget* parent, const QString& objectName, const QString& title, const QString& informative)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(informative);
    setPlainText(box);
    return box;
}

void confirmDeletion(QWidget* parent, QObject* context, QPointer<QMessageBox>& open, const DeleteQuestion& question,
                     std::function<void()> deleting)
{
    // done() emits finished at once, so the earlier box's handler runs here, before open takes the
    // new box.
    if (open)
        open->done(QMessageBox::Cancel);
    QMessageBox* box = makeWarning(parent, question.objectName, question.title, question.informative);
    QPushButton* remove = box->addButton(question.deleteText, QMessageBox::DestructiveRole);
    remove->setObjectName(question.deleteButtonName);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(question.cancelButtonName);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    ui::styleAlert(box);
    open = box;
    QObject::connect(box, &QMessageBox::finished, context, [&open, box, remove, deleting = std::move(deleting)] {
        // A box closed from code has no clicked button, so replacing a question never deletes
        // anything.
        if (box->clickedButton() == remove)
            deleting();
        // deleting() may have opened another question through the same open; that newer box must
        // stay recorded.
        if (open == box)
            open = nullptr;
        box->deleteLater();
    });
    box->open();
}

} // namespace norvane
