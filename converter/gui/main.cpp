// Bitreel: turns a hand-picked sequence of BMP images into an AVI video.
#include "Unit1.h"
#include "WindowServices.h"
#include "CompressionDialog.h"
#include "win32/SaveOptions.h"

#include <QApplication>

#include <exception>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bitreel"));
    QApplication::setDesktopFileName(QStringLiteral("bitreel"));
    try {
        const ScopedSaveOptionsChooser chooser(&CompressionDialog::choose);
        TForm1 Form1;
        Form1.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        showApplicationError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showApplicationError(QString());
    }
    return 0;
}
