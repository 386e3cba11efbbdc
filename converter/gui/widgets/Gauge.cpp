#include "Gauge.h"

#include <algorithm>

Gauge::Gauge(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
}

void Gauge::setProgress(int value)
{
    setValue(std::clamp(value, minimum(), maximum()));
}

QColor Gauge::color() const
{
    return colorOf(QPalette::Base);
}

void Gauge::setColor(const QColor &color)
{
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
    QPalette colors = palette();
    for (QPalette::ColorRole role : roles)
        colors.setColor(role, color);
    setPalette(colors);
}
