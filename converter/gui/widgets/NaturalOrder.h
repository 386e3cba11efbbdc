// SPDX-License-Identifier: MIT
// Sorts names the way a file manager shows them: ignoring case, and with runs
// of digits compared by value, so "frame9" comes before "frame10".
#pragma once

#include <QStringList>

// Whether `left` comes before `right` in that order.
bool naturallyBefore(const QString &left, const QString &right);

void sortNaturally(QStringList &names);
