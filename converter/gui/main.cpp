// SPDX-License-Identifier: MIT
// Bitreel: turns a hand-picked sequence of pictures into an AVI video.
#include "Unit1.h"
#include "WindowServices.h"
#include "FrameList.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The --help text; the manual page bitreel(1) is made from it.
constexpr const char *kUsage =
    "Usage: bitreel [--help] [--version] [Qt options] [FILE...]\n"
    "\n"
    "Opens the Bitreel window in the current directory, to turn a hand-picked list\n"
    "of pictures (BMP, PNG, JPEG, TIFF, WebP, GIF, TGA, PBM/PGM/PPM/PAM) into one AVI\n"
    "video. Pick pictures on the left, move them to the frame list with \">\" (or a\n"
    "double click), type frames per second and press \"转AVI\" (uncompressed, written\n"
    "to qvd1.avi) or \"压缩的AVI\" (a codec of your choice, written to qvd.avi).\n"
    "Opening a folder in the folder tree lists its pictures and makes it the current\n"
    "directory: frames are looked up there and both files go there. Esc, or closing\n"
    "the window, cancels a conversion and leaves an older video as it was.\n"
    "\n"
    "With FILEs (pictures of any format the frame list takes), the window opens in\n"
    "the folder of the first FILE instead, with the FILEs of that folder in the\n"
    "frame list in the order given: frames are looked up by name in the current\n"
    "directory. FILEs in other folders are left out and named in the status bar.\n"
    "\n"
    "  --help         this text\n"
    "  --version      the version number\n"
    "\n"
    "Qt's own options, such as -platform and -style, are accepted too.\n"
    "\n"
    "bitreel-cli does the same conversion from the command line.\n";

// Answers --help and --version before Qt looks for a display, so that both
// work on a terminal without one. Returns whether it answered.
bool answeredInformationRequest(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("bitreel %s\n", BITREEL_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredInformationRequest(argc, argv))
        return 0;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bitreel"));
    QApplication::setApplicationVersion(QStringLiteral(BITREEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("bitreel"));
    // What Qt left of the arguments are the FILEs; the window lists the
    // folder that is current when it is made.
    const QStringList files = enterFolderOfFirstFile(QApplication::arguments().mid(1));
    try {
        TForm1 Form1;
        Form1.appendFrameFiles(files);
        Form1.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        showApplicationError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showApplicationError(QString());
    }
    return 0;
}
