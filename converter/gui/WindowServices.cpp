// SPDX-License-Identifier: MIT
#include "WindowServices.h"

#include "CompressionDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

namespace {

void showBox(QMessageBox::Icon icon, const QString &text, const QString &details = {})
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDetailedText(details);
    box.exec();
}

} // namespace

QString applicationErrorText(const QString &message)
{
    // The application has always compared the last character with '.': one
    // above it (a letter, a digit, a quote, '?') gets a full stop after it,
    // while "Done!", "(n)" or "Done." stay as they are.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showApplicationError(const QString &message)
{
    showBox(QMessageBox::Critical, applicationErrorText(message));
}

WindowServices desktopWindowServices()
{
    return {
        [](const QString &text, const QString &details) { showBox(QMessageBox::NoIcon, text, details); },
        showApplicationError,
        [](const QString &fileName) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(fileName)));
        },
        [](CompressionSettings &settings) { return CompressionDialog::choose(settings, QApplication::activeWindow()); },
    };
}
