#pragma once

#include "proxy/proxycertificate.h"
#include "widgets/busysheet.h"
#include "widgets/sheetlayout.h"
#include "widgets/workspaceguard.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;

namespace norvane {

class ErrorLabel;
class ProxyStore;

// The sheet that uploads a custom certificate: a name and the PEM files of the certificate, its key and an
// optional intermediate. The sheet keeps only the paths; the files are read when the upload starts and the key
// goes to the store, which sends it and wipes it.
class CustomCertificateSheet : public BusySheet
{
    Q_OBJECT

public:
    // Asks for a file to open; returns its path, or an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;

    explicit CustomCertificateSheet(ProxyStore* store, QWidget* parent = nullptr);
    ~CustomCertificateSheet() override;

    // The file dialog by default; tests answer in its place.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    bool valid() const;
    bool isWorking() const { return m_working; }
    QString error() const;

Q_SIGNALS:
    void certificateUploaded(const ProxyCertificate& certificate);

protected:
    bool holdsOpen() const override { return m_working; }

private:
    enum File
    {
        CertificateFile,
        KeyFile,
        IntermediateFile,
        FileCount,
    };
    QCoro::Task<> upload();
    void choose(File file);
    void updateEnablement();
    void setWorking(bool working, const QString& status = QString());

    QPointer<ProxyStore> m_store;
    WorkspaceGuard m_workspace;
    FileChooser m_chooser;
    bool m_working = false;
    QString m_paths[FileCount];

    QLineEdit* m_name = nullptr;
    QLabel* m_fileLabels[FileCount] = {};
    ErrorLabel* m_error = nullptr;
    SheetFooter m_footer;
};

} // namespace norvane
