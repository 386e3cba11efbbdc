#include "MemoBox.h"

#include <QMouseEvent>

MemoBox::MemoBox(QWidget *parent) : QPlainTextEdit(parent)
{
    viewport()->setMouseTracking(true);
}

QStringList MemoBox::lines() const
{
    QString text = toPlainText();
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void MemoBox::addLines(const QStringList &lines)
{
    setPlainText((this->lines() + lines).join(QLatin1Char('\n')));
    moveCursor(QTextCursor::End);
}

void MemoBox::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    emit mousePressed(event->button(), event->modifiers());
}

void MemoBox::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    emit mouseMoved(event->modifiers());
}
