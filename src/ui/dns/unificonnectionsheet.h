#pragma once

#include "widgets/busysheet.h"

#include <QCoroTask>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class BusyIndicator;
class ErrorLabel;
class UniFiStore;

// The sheet that connects the UniFi store to a gateway with a local API key, sets whether the gateway's
// certificate must be trusted, and forgets the saved login. Only the address is taken from the store; the
// key and the trust choice start empty and off every time. It stays open while the store is busy.
class UniFiConnectionSheet : public BusySheet
{
    Q_OBJECT

public:
    explicit UniFiConnectionSheet(UniFiStore* store, QWidget* parent = nullptr);
    ~UniFiConnectionSheet() override;

    std::optional<QString> error() const { return m_error; }

Q_SIGNALS:
    // A forget has finished, with or without success (for tests and the caller's bookkeeping).
    void forgetFinished();

protected:
    bool holdsOpen() const override;
    void showEvent(QShowEvent* event) override;

private:
    void updateControls();
    void updateTrustNote();
    void setError(std::optional<QString> error);
    void startConnect();
    void startForget();
    QCoro::Task<> connectToGateway();
    QCoro::Task<> forgetSavedKey();

    UniFiStore* m_store = nullptr;
    std::optional<QString> m_error;
    // The untrusted certificate the last attempt was shown, and for which address: what the user agrees to
    // when they then allow it.
    QString m_offeredFingerprint;
    QString m_offeredFor;
    bool m_forgetting = false;

    QWidget* m_form = nullptr;
    QLineEdit* m_urlField = nullptr;
    QLineEdit* m_keyField = nullptr;
    QCheckBox* m_allowUntrusted = nullptr;
    QLabel* m_trustNote = nullptr;
    QPushButton* m_forgetButton = nullptr;
    ErrorLabel* m_errorLabel = nullptr;
    BusyIndicator* m_busyIndicator = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_connectButton = nullptr;
};

} // namespace norvane
