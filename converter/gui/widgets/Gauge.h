// SPDX-License-Identifier: MIT
// A horizontal progress gauge showing its percentage. Values given to
// setProgress outside the range are clamped into it rather than ignored.
// The percentage is drawn here, not by the style: in two colours split where
// the filled part ends, so that every digit stays readable over the bar and
// over the face in any style (some draw it in one colour for the whole bar).
#pragma once

#include <QProgressBar>

class Gauge : public QProgressBar
{
    Q_OBJECT
    // The face under the unfilled part, the filled part, and the text over the
    // filled part (over the face the text takes the filled part's colour).
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)

public:
    explicit Gauge(QWidget *parent = nullptr);

    int progress() const { return value(); }
    void setProgress(int value);

    QColor color() const;
    void setColor(const QColor &color);
    QColor foreColor() const;
    void setForeColor(const QColor &color);
    QColor fontColor() const;
    void setFontColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colorOf(QPalette::ColorRole role) const { return palette().color(role); }
    void setColorsOf(std::initializer_list<QPalette::ColorRole> roles, const QColor &color);
};
