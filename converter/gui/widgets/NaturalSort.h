// SPDX-License-Identifier: MIT
// Sorts file names as the engine's NaturalOrder does, so the window lists a
// folder in the order bitreel-cli takes its pictures.
#pragma once

#include <QStringList>

void sortNaturally(QStringList &names);
