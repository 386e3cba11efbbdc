// SPDX-License-Identifier: MIT
#include "NaturalSort.h"

#include "NaturalOrder.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

void sortNaturally(QStringList &names)
{
    // Compared as the bytes the file system holds, as bitreel-cli sees them;
    // each name is encoded once, not at every comparison.
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(names.size());
    for (QString &name : names)
        keyed.emplace_back(QFile::encodeName(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [](const auto &left, const auto &right) {
        return NaturallyBefore(std::string_view(left.first.constData(), left.first.size()),
                               std::string_view(right.first.constData(), right.first.size()));
    });
    names.clear();
    for (auto &[bytes, name] : keyed)
        names.append(std::move(name));
}
