// SPDX-License-Identifier: MIT
// Where a picture goes in a stream's frame: the rule that fits a picture of
// another size, keeping its aspect ratio, centred on black.
#pragma once

struct Placement {
    int left = 0;
    int top = 0; // from the frame's top
    int width = 0;
    int height = 0;

    bool operator==(const Placement &) const = default;
};

// The largest rectangle of `picture`'s aspect ratio that fits a frame of
// `frameWidth` x `frameHeight`, centred. An odd pixel left over goes to the
// right and to the top, as the space is split counting rows from the bottom,
// the way bitmaps store them.
Placement FitCentred(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight);

// The largest rectangle of a `frameWidth` x `frameHeight` frame's aspect
// ratio inside a picture of `pictureWidth` x `pictureHeight`, centred (top
// counted from the picture's top): the part of the picture that fills the
// frame when what sticks out is cut off.
Placement MiddleForFrame(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight);
