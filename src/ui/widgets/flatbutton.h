#pragma once

#include <QPushButton>

namespace norvane {

// A frameless button drawn from the palette alone, so it follows every light/dark switch (a style sheet
// would keep the colours it was polished with). Two looks: a row, left-aligned with its icon and a soft
// background under the pointer or the focus, as in a sidebar; and a link, text only in the palette's link
// colour (or what ui::makeError()/markDestructive() give it), underlined while it has the focus.
class FlatButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Look
    {
        Row,
        Link,
    };

    FlatButton(Look look, const QString& text, QWidget* parent = nullptr);
    FlatButton(Look look, const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    Look look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QMargins padding() const;

    Look m_look;
};

} // namespace norvane
