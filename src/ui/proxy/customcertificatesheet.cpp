/*
 * Builds the sheet that collects a name and up to three file paths and uploads the files through
 * the store. choose() records a path per slot, valid() decides whether enough is filled in, and
 * updateEnablement() combines that with the workspace guard's refusal and m_working to set the
 * controls. upload() then reads the files, waits for the store, and either announces the new
 * certificate and closes or shows the failure. The path, label and title arrays share the File
 * enum as their index.
 */
#include "proxy/customcertificatesheet.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/groupedform.h"
#include "widgets/sheetlayout.h"
#include "widgets/uistyle.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvane {

namespace {
// A PEM file is small; anything larger is not one.
constexpr qint64 maxPemBytes = 1 << 20;

// Returns the file's whole content or throws a ServiceError, which upload() turns into the text
// shown in the sheet. The messages name the file without its folder.
QByteArray readPem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        //: %1 is the file's name.
        throw ServiceError(QCoreApplication::translate("norvane::CustomCertificateSheet", "Could not read %1.")
                               .arg(QFileInfo(path).fileName()));
    // Checked before reading, so a huge file chosen by mistake is not loaded into memory. The
    // limit is 1 << 20 = 1048576 bytes; a file of exactly that size still passes.
    if (file.size() > maxPemBytes)
        throw ServiceError(
            QCoreApplication::translate("norvane::CustomCertificateSheet", "%1 is too large for a PEM file.")
                .arg(QFileInfo(path).fileName()));
    return file.readAll();
}
} // namespace

CustomCertificateSheet::CustomCertificateSheet(ProxyStore* store, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
    , m_workspace(store)
    , m_chooser([](QWidget* owner, const QString& title) {
        // A cancelled dialog yields an empty text, which choose() relies on to tell cancelling
        // from choosing.
        return QFileDialog::getOpenFileName(owner, title, QString(),
                                            tr("PEM files (*.pem *.crt *.cer *.key);;All files (*)"));
    })
{
    setObjectName(QStringLiteral("customCertificateSheet"));
    setWindowTitle(tr("Upload a Custom Certificate"));
    setWindowModality(Qt::WindowModal);
    resize(520, 420);

    QHBoxLayout* header = makeSheetHeader(this);

    auto* form = new GroupedForm(this);
    form->setContentMargins(20, 0, 20, 12);
    FormSection* section
        = form->addSection(tr("Certificate"),
                           tr("The server checks the files before it stores them. The key is sent to the server "
                              "only and not kept by Norvane."));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("certificateNameField"));
    m_name->setPlaceholderText(tr("My certificate"));
    m_name->setFixedWidth(240);
    section->addControlRow(tr("Name"), m_name);
    const QString labels[FileCount] = { tr("Certificate"), tr("Certificate Key"), tr("Intermediate Certificate") };
    const QString names[FileCount]
        = { QStringLiteral("certificateFile"), QStringLiteral("keyFile"), QStringLiteral("intermediateFile") };
    // Runs once per File value. A new value before FileCount needs its entries in labels and names
    // here and in titles in choose(), or its texts stay empty.
    for (int i = 0; i < FileCount; ++i) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The wording mirrors valid(), which requires the certificate and the key but not the
        // intermediate.
        m_fileLabels[i] = new QLabel(i == IntermediateFile ? tr("Optional") : tr("No file chosen"));
        m_fileLabels[i]->setObjectName(names[i] + QStringLiteral("Label"));
        m_fileLabels[i]->setTextFormat(Qt::PlainText);
        ui::makeSecondary(m_fileLabels[i]);
        auto* choose = new QPushButton(tr("Choose\u2026"));
        choose->setObjectName(names[i] + QStringLiteral("Button"));
        choose->setAccessibleName(labels[i]);
        choose->setAutoDefault(false);
        rowLayout->addWidget(m_fileLabels[i]);
        rowLayout->addWidget(choose);
        section->addControlRow(labels[i], row);
        // The index is captured by value because the loop variable is gone when the button is
        // clicked. this-> is needed because the local button pointer hides the method of the same
        // name.
        QObject::connect(choose, &QPushButton::clicked, this, [this, i] { this->choose(File(i)); });
    }

    m_error = new ErrorLabel;
    m_error->setObjectName(QStringLiteral("certificateError"));
    m_error->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setText(QString());

    m_footer = makeSheetFooter(this, tr("Upload"), QStringLiteral("uploadButton"), QStringLiteral("certificateBusy"),
                               QStringLiteral("certificateStatus"));
    layOutSheet(this, header, form, m_error, m_footer);

    QObject::connect(m_name, &QLineEdit::textChanged, this, &CustomCertificateSheet::updateEnablement);
    QObject::connect(m_footer.submit, &QPushButton::clicked, this, [this] {
        // The conditions behind the button's state are tested again at the click, with a freshly
        // obtained refusal, and m_working keeps a second upload from starting beside a running
        // one.
        if (valid() && !m_working && !m_workspace.refusal(m_store.data()))
            runDetached(upload());
    });
    if (store) {
        // A change of connection or demo state can alter the refusal without any input in the
        // sheet, so it is evaluated again on both signals.
        QObject::connect(store, &ProxyStore::connectingChanged, this, &CustomCertificateSheet::updateEnablement);
        QObject::connect(store, &ProxyStore::isDemoChanged, this, &CustomCertificateSheet::updateEnablement);
    }
    updateEnablement();
}

CustomCertificateSheet::~CustomCertificateSheet() = default;

QString CustomCertificateSheet::error() const
{
    return m_error->text();
}

bool CustomCertificateSheet::valid() const
{
    // A name of spaces counts as empty. For the files only the presence of a path is checked;
    // whether they can be read shows when upload() opens them.
    return !m_name->text().trimmed().isEmpty() && !m_paths[CertificateFile].isEmpty() && !m_paths[KeyFile].isEmpty();
}

void CustomCertificateSheet::choose(File file)
{
    const QString titles[FileCount]
        = { tr("Choose the Certificate"), tr("Choose the Certificate Key"), tr("Choose the Intermediate Certificate") };
    const QString path = m_chooser(this, titles[file]);
    // Cancelling keeps the file chosen earlier, if there was one.
    if (path.isEmpty())
        return;
    m_paths[file] = path;
    // The full path stays in m_paths for reading; the label shows only the name, so
    // "/home/me/site.pem" appears as "site.pem".
    m_fileLabels[file]->setText(displayText(QFileInfo(path).fileName()));
    updateEnablement();
}

void CustomCertificateSheet::updateEnablement()
{
    m_name->setEnabled(!m_working);
    // No refusal is asked for during an upload, so a change in the store's state then does not put
    // a refusal into the error label.
    const std::optional<QString> refused = m_working ? std::nullopt : m_workspace.refusal(m_store.data());
    m_footer.showState(m_working, valid() && !refused);
    // The guard derives the new text from the one on display and the current refusal. The label is
    // written only when the two texts differ.
    if (const QString shown = m_workspace.errorText(m_error->text(), refused); shown != m_error->text())
        m_error->setMultilineText(shown);
}

void CustomCertificateSheet::setWorking(bool working, const QString& status)
{
    // Set first, because updateEnablement() reads it. Without a status argument the status text is
    // emptied.
    m_working = working;
    m_footer.status->setText(status);
    updateEnablement();
}

QCoro::Task<> CustomCertificateSheet::upload()
{
    // Members are read freely up to the wait for the store; after it the sheet may be gone, so
    // this pointer is checked before they are used again.
    QPointer<CustomCertificateSheet> self(this);
    QPointer<ProxyStore> store = m_store;
    m_error->setText(QString());
    setWorking(true, tr("Checking and uploading the files\u2026"));
    // Stays empty unless the store returns a certificate, and so separates success from failure
    // below.
    std::optional<ProxyCertificate> uploaded;
    QString failure;
    try {
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        CustomCertificateUpload files;
        files.niceName = m_name->text().trimmed();
        files.certificate = readPem(m_paths[CertificateFile]);
        // Without a chosen file the intermediate stays at its default, and readPem() is not called
        // with an empty path.
        if (!m_paths[IntermediateFile].isEmpty())
            files.intermediateCertificate = readPem(m_paths[IntermediateFile]);
        // The key is read last, right before it is handed over.
        files.certificateKey = readPem(m_paths[KeyFile]);
        // The files are moved into the call, so this coroutine keeps no second copy of the key
        // while it waits.
        uploaded = co_await store->uploadCertificate(std::move(files));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (uploaded) {
        // Cleared before accept(), because holdsOpen() returns this flag.
        m_working = false;
        Q_EMIT certificateUploaded(*uploaded);
        accept();
        co_return;
    }
    // The failure goes into the label before setWorking(), whose updateEnablement() passes the
    // label's text to the guard together with a possible refusal.
    m_error->setMultilineText(failure);
    setWorking(false);
}

} // namespace norvane
