#pragma once

#include <QLabel>

namespace norvane {

// The value of a form row: one line of selectable text that elides in the middle when its row is too narrow,
// with the whole text in its tooltip, so that a long value never makes its column wider. text() is always
// the whole text.
class ValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget* parent = nullptr);

    // Whether the text is shown shortened right now.
    bool isElided() const;
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace norvane
