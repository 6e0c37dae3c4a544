#pragma once

#include <QWidget>

class QTimer;

namespace norvane {

// A small indeterminate progress indicator: a spinning arc that animates only while shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr, int diameter = 16);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
    int m_diameter = 16;
};

} // namespace norvane
