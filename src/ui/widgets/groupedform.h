#pragma once

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace norvane {

class FormCard;

// One section of a grouped form: an optional header, a rounded card of rows and an optional footer.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // A row with the label on the leading side and a selectable value on the trailing side; returns the
    // value label.
    QLabel* addValueRow(const QString& label, const QString& valueObjectName);
    // A row with the label on the leading side and a control on the trailing side; returns the row.
    QWidget* addControlRow(const QString& label, QWidget* control);
    // A row holding one widget across the card's width; returns the row.
    QWidget* addWideRow(QWidget* widget);
    // A line under a control row's control for why its value is refused (hidden, in red, word-wrapped);
    // see FieldProblem. Returns the label, named after the control with "Problem" appended.
    static QLabel* addProblemLabel(QWidget* control);

    QLabel* header() const { return m_header; }

    // Sets the text of a value label made by addValueRow(), for the eye and for assistive technology.
    static void setValue(QLabel* value, const QString& text);

    // The row that holds a widget given to one of the add functions.
    static QWidget* rowOf(QWidget* widget);

private:
    QWidget* addRow(QWidget* row);

    QLabel* m_header = nullptr;
    FormCard* m_card = nullptr;
};

// The platform's grouped form: sections stacked top to bottom in a scroll area.
class GroupedForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit GroupedForm(QWidget* parent = nullptr);

    FormSection* addSection(const QString& header = QString(), const QString& footer = QString());
    void setContentMargins(int left, int top, int right, int bottom);

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// The rounded card behind a section's rows, with hairlines between the visible rows.
class FormCard : public QWidget
{
    Q_OBJECT

public:
    explicit FormCard(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_rows = nullptr;
};

} // namespace norvane
