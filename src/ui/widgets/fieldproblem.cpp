/*
 * Decides when the reason for refusing a field's value appears and goes. Typing reaches edited(),
 * which restarts a single-shot timer; the timer's end and a real loss of focus both lead to
 * check(), which asks m_problem and passes the answer to show(). The label is the only record of
 * what is shown: shownText() reads it back for the other methods.
 */
#include "widgets/fieldproblem.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace norvane {

FieldProblem::FieldProblem(QWidget* field, QLabel* label, std::function<QString()> problem)
    : QObject(field)
    , m_field(field)
    , m_label(label)
    , m_problem(std::move(problem))
    , m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(pauseMilliseconds());
    connect(m_pause, &QTimer::timeout, this, &FieldProblem::check);
    // textEdited is not emitted for setText(), so this branch needs no focus test.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        connect(edit, &QLineEdit::textEdited, this, &FieldProblem::edited);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
            // Text set by the form itself (a new kind empties the field) is not the user's typing.
            if (text->hasFocus())
                edited();
        });
    field->installEventFilter(this);
    m_description = field->accessibleDescription();
    m_label->hide();
}

int FieldProblem::pauseMilliseconds()
{
    return 800;
}

QString FieldProblem::shownText() const
{
    // Asks whether the label would show if its parent did, so a reason still counts while the
    // whole form is hidden.
    return m_label->isVisibleTo(m_label->parentWidget()) ? m_label->text() : QString();
}

void FieldProblem::edited()
{
    m_touched = true;
    // A fixed value clears its reason at once; a new reason waits for the pause.
    if (!shownText().isEmpty() && m_problem().isEmpty())
        show(QString());
    // Starting a running timer restarts it, so the pause counts from the last edit.
    m_pause->start();
}

void FieldProblem::check()
{
    // Focus may leave before the pause ends; the pending check would only repeat this one.
    m_pause->stop();
    if (!m_field)
        return;
    bool empty = false;
    if (auto* edit = qobject_cast<QLineEdit*>(m_field.data()))
        empty = edit->text().isEmpty();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(m_field.data()))
        empty = text->document()->isEmpty();
    if (!m_touched && empty) {
        show(QString());
        return;
    }
    show(m_problem());
}

void FieldProblem::refresh()
{
    if (!shownText().isEmpty())
        show(m_problem());
}

void FieldProblem::show(const QString& reason)
{
    if (reason == shownText())
        return;
    m_label->setText(reason);
    m_label->setVisible(!reason.isEmpty());
    if (m_field)
        m_field->setAccessibleDescription(reason.isEmpty() ? m_description : reason);
}

bool FieldProblem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        // Another window or a popup taking the focus is not the user leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            check();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvane
