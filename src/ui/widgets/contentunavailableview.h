#pragma once

#include <QWidget>

class QLabel;

namespace norvane {

// The centred "nothing here" placeholder: a large symbol, a title and a description.
class ContentUnavailableView : public QWidget
{
    Q_OBJECT

public:
    ContentUnavailableView(const QString& title, const QString& symbolName, const QString& description,
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setDescription(const QString& description);

    // Puts the placeholder over base in a shared cell; it lets clicks through to base.
    static QWidget* overlay(QWidget* base, ContentUnavailableView* placeholder, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int symbolSize = 48;

    void updateSymbol();

    QString m_symbolName;
    bool m_symbolDrawn = false;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};

} // namespace norvane
