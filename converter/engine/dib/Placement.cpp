// SPDX-License-Identifier: MIT
#include "dib/Placement.h"

#include <algorithm>

Placement FitCentred(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight)
{
    // The smaller ratio makes both sides fit: a 300x300 picture in a 640x480 frame scales by 1.6
    // to 480x480, with left 80.
    const double scale = std::min(static_cast<double>(frameWidth) / pictureWidth,
                                  static_cast<double>(frameHeight) / pictureHeight);
    Placement fitted;
    // Adding 0.5 rounds to the nearest pixel, and the clamp keeps each side between one pixel and
    // the frame's.
    fitted.width = std::clamp(static_cast<int>(pictureWidth * scale + 0.5), 1, frameWidth);
    fitted.height = std::clamp(static_cast<int>(pictureHeight * scale + 0.5), 1, frameHeight);
    fitted.left = (frameWidth - fitted.width) / 2;
    // With 481 rows and a 480-row picture, bottom gets 0 and top 1, so the odd row goes above.
    const int bottom = (frameHeight - fitted.height) / 2;
    fitted.top = frameHeight - fitted.height - bottom;
    return fitted;
}

Placement MiddleForFrame(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight)
{
    // A 1920x1080 picture for a 640x480 frame scales by 2.25, giving 1440x1080 at left 240, top 0.
    const double scale = std::min(static_cast<double>(pictureWidth) / frameWidth,
                                  static_cast<double>(pictureHeight) / frameHeight);
    Placement middle;
    middle.width = std::clamp(static_cast<int>(frameWidth * scale + 0.5), 1, pictureWidth);
    middle.height = std::clamp(static_cast<int>(frameHeight * scale + 0.5), 1, pictureHeight);
    middle.left = (pictureWidth - middle.width) / 2;
    middle.top = (pictureHeight - middle.height) / 2;
    return middle;
}
