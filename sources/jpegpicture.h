#pragma once
// A loaded JPEG object's pixels as a picture that Qt can draw.

#include <QImage>

class TJPEGImage;

// Decodes `jpeg` at the object's scale (TJPEGImage::SetScaleDenominator) straight into an RGB888
// picture, row by row, so that nothing but the picture is held: red, green and blue as the
// object decodes them, palette pixels through the palette. Returns a null image when the pixels
// cannot be had: a decoding failure, an empty image (a 0-byte file loads as 0 × 0), or no memory
// for the picture. It never throws, so a picture that cannot be drawn leaves the pane empty
// instead of failing at every repaint.
QImage DecodeForDrawing(const TJPEGImage& jpeg);
