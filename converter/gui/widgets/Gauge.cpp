// SPDX-License-Identifier: MIT
#include "Gauge.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

Gauge::Gauge(QWidget *parent) : QProgressBar(parent)
{
    // The range 0..100 with the "%p%" format makes the text a whole percentage.
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
}

void Gauge::setProgress(int value)
{
    // Out-of-range values are pulled to the nearest end: 150 becomes 100 and -5 becomes 0.
    setValue(std::clamp(value, minimum(), maximum()));
}

void Gauge::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // The style draws the groove and bar without its own text; the text is drawn in two passes
    // below.
    option.textVisible = false;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);

    const QRect groove = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const qint64 span = qint64{maximum()} - minimum();
    // Widths use 64-bit arithmetic so the multiplication cannot overflow. For example, a 200 px
    // groove with range 0..100 and value 37 gives 200*37/100 = 74 px. An empty range (minimum
    // equals maximum) gives 0 and avoids dividing by zero.
    const int filledWidth = span > 0 ? static_cast<int>(groove.width() * (qint64{value()} - minimum()) / span) : 0;
    const QRect filled(groove.left(), rect().top(), filledWidth, rect().height());
    // The face starts one pixel after the filled part and runs to the widget's right edge. With 0
    // filled width it starts at the groove's left edge.
    const QRect face(filled.right() + 1, rect().top(), rect().right() - filled.right(), rect().height());
    const QString percentage = text();
    painter.setFont(font());
    // The same centred text is drawn twice, each pass clipped to one area, so the colour changes
    // exactly where the filled part ends. save/restore keep each pass's clip and pen from leaking
    // into the next.
    for (const auto &[area, colour] : {std::pair{filled, fontColor()}, std::pair{face, foreColor()}}) {
        painter.save();
        painter.setClipRect(area);
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, percentage);
        painter.restore();
    }
}

QColor Gauge::color() const
{
    return colorOf(QPalette::Base);
}

void Gauge::setColor(const QColor &color)
{
    // Both roles are set; color() reads Base back.
    setColorsOf({QPalette::Base, QPalette::Window}, color);
}

QColor Gauge::foreColor() const
{
    return colorOf(QPalette::Highlight);
}

void Gauge::setForeColor(const QColor &color)
{
    setColorsOf({QPalette::Highlight, QPalette::Text, QPalette::WindowText}, color);
}

QColor Gauge::fontColor() const
{
    return colorOf(QPalette::HighlightedText);
}

void Gauge::setFontColor(const QColor &color)
{
    setColorsOf({QPalette::HighlightedText}, color);
}

void Gauge::setColorsOf(std::initializer_list<QPalette::ColorRole> roles, const QColor &color)
{
    // The palette is copied, changed and set once, so the widget gets a single palette change for
    // all roles.
    QPalette colors = palette();
    for (QPalette::ColorRole role : roles)
        colors.setColor(role, color);
    setPalette(colors);
}
