#pragma once

#include <QWidget>

class QLabel;

namespace norvane {

class BusyIndicator;

// One entry of the window's status area: a small busy indicator and what is happening ("Loading hosts…"),
// shown only while it runs.
class BusyStatus : public QWidget
{
    Q_OBJECT

public:
    explicit BusyStatus(QWidget* parent = nullptr);

    void setBusy(bool busy, const QString& text);
    QString text() const;

private:
    BusyIndicator* m_indicator = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace norvane
