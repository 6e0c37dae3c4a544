#pragma once

#include <QWidget>

class QLabel;

namespace norvane {

// A red message with the warning triangle in front, as the sheets show a failure.
class ErrorLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ErrorLabel(QWidget* parent = nullptr);

    // An empty text hides the label.
    void setText(const QString& text);
    // The same for a text of several lines, whose line breaks stay.
    void setMultilineText(const QString& text);
    QString text() const;
    QLabel* label() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    bool m_iconDrawn = false;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace norvane
