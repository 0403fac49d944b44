#pragma once
// A listed JPEG file's pixels as a picture that Qt can draw.

#include <QImage>
#include <atomic>
#include <string>

// The preview's decoding of one file: loads it into a fresh JPEG object with its values at
// creation (which reads it as a stream while it decodes, never whole) and decodes it at
// 1/denominator of its size (libjpeg's scaled decoding: 1, 2, 4 or 8) straight into an RGB888
// picture, row by row, so that nothing but the picture is held: red, green and blue as the
// object decodes them, palette pixels through the palette. A file of 0 × 0 (a 0-byte file) gives
// a null image, as there is nothing to draw. A failure throws with the object's text
// (JpegFailure; std::bad_alloc for the picture's memory); once `stop` turns true the decode ends
// with a failure at its next row or pass. Safe on any thread.
QImage DecodeFileForPreview(const std::string& path, int denominator, const std::atomic<bool>& stop);
