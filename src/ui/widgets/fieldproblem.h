#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace norvane {

// Tells the user why a form will not save: under a text field, the reason its value is refused, once the
// user leaves the field or pauses typing in it. While a reason is shown it goes as soon as the value is
// fixed. A field left untouched and empty is not blamed for being empty.
class FieldProblem : public QObject
{
    Q_OBJECT

public:
    // field: a QLineEdit or QPlainTextEdit; label: where the reason shows (hidden while there is none);
    // problem: the reason the value is refused now, empty when it is accepted. Owned by the field; a form
    // whose problem functions read its other fields deletes its FieldProblems before those fields go.
    FieldProblem(QWidget* field, QLabel* label, std::function<QString()> problem);

    // The reason shown now; empty when none is.
    QString shownText() const;
    // Evaluates the field now, as when the user leaves it.
    void check();
    // Re-evaluates a reason already shown (for example after another field changed); shows none anew.
    void refresh();

    // How long typing must pause before the reason shows.
    static int pauseMilliseconds();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited();
    void show(const QString& reason);

    QPointer<QWidget> m_field;
    QLabel* m_label = nullptr;
    std::function<QString()> m_problem;
    QTimer* m_pause = nullptr;
    bool m_touched = false;
    // The field's own description, read out again once no reason is shown.
    QString m_description;
};

} // namespace norvane
