/*
 * Builds the common frame of a request dialog from a header, a footer and a final step that stacks
 * them around the caller's form and error widget. The header and footer layouts are created
 * without a parent and get one only when that last step adds them to the sheet's own layout. Of
 * the two footer buttons only Cancel is connected here; the submit button's click is left to the
 * caller.
 */
#include "widgets/sheetlayout.h"

#include "widgets/busyindicator.h"
#include "widgets/uistyle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

QHBoxLayout* makeSheetHeader(QDialog* sheet)
{
    // The title is read once, so the window title must be set before this call.
    auto* title = new QLabel(sheet->windowTitle(), sheet);
    title->setFont(ui::headlineFont(sheet->font()));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 12);
    header->addWidget(title);
    return header;
}

void SheetFooter::showState(bool working, bool canSubmit) const
{
    // While working is true the button stays disabled whatever canSubmit says, so it cannot start
    // a second request.
    submit->setEnabled(!working && canSubmit);
    cancel->setEnabled(!working);
    busy->setVisible(working);
}

SheetFooter makeSheetFooter(QDialog* sheet, const QString& submitText, const QString& submitName,
                            const QString& busyName, const QString& statusName)
{
    SheetFooter footer;
    footer.busy = new BusyIndicator(sheet);
    footer.busy->setObjectName(busyName);
    footer.busy->setVisible(false);
    footer.status = new QLabel(sheet);
    footer.status->setObjectName(statusName);
    footer.status->setFont(ui::calloutFont(sheet->font()));
    ui::makeSecondary(footer.status);
    footer.cancel = new QPushButton(QCoreApplication::translate("norvane::SheetFooter", "Cancel"), sheet);
    footer.cancel->setObjectName(QStringLiteral("cancelButton"));
    // Lets Return press Cancel while it has the focus, although submit is the sheet's default.
    footer.cancel->setAutoDefault(true);
    footer.submit = new QPushButton(submitText, sheet);
    footer.submit->setObjectName(submitName);
    footer.submit->setDefault(true);
    footer.layout = new QHBoxLayout;
    footer.layout->setContentsMargins(20, 16, 20, 20);
    footer.layout->setSpacing(10);
    footer.layout->addWidget(footer.busy);
    // The stretch gives the status line all spare width, which keeps the buttons at the right edge
    // whether or not the busy indicator is visible.
    footer.layout->addWidget(footer.status, 1);
    footer.layout->addWidget(footer.cancel);
    footer.layout->addWidget(footer.submit);
    QObject::connect(footer.cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return footer;
}

void layOutSheet(QDialog* sheet, QLayout* header, QWidget* form, QWidget* error, const SheetFooter& footer)
{
    auto* layout = new QVBoxLayout(sheet);
    // Without outer margins the divider reaches both edges of the sheet; header, error row and
    // footer bring their own 20-pixel side margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(form, 1);
    auto* errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(20, 0, 20, 8);
    errorRow->addWidget(error);
    layout->addLayout(errorRow);
    layout->addWidget(ui::makeDivider(sheet));
    layout->addLayout(footer.layout);
}

} // namespace norvane
