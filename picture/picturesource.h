#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jpeg/jpegdamage.h"
#include "jpeg/jpegimage.h"

// A picture file opened and its header read, in any format that picture/openpicture.h reads:
// what a conversion needs to know before decoding (the size, the profile to carry, the memory the
// decode takes) and the decode itself, as 8-bit red, green, blue rows, top row first, into a sink.
// One file per format implements it; the conversion and the batch see only this.
//
// Every failure throws JpegFailure (its facts name the format and the library's words) or
// std::bad_alloc.
class PictureSource {
public:
    virtual ~PictureSource() = default;

    // The picture's size as stored, before any orientation is put right.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The EXIF orientation to put right (1 to 8, TIFF 6.0 meanings) when the opening asked for it
    // (PictureRequest::readOrientation); 1 otherwise, and for a format whose container turns the
    // picture itself as it is decoded.
    virtual int Orientation() const { return 1; }
    // The colour profile to carry into the output, when the opening asked for it; empty otherwise.
    virtual const std::vector<uint8_t>& IccProfile() const = 0;
    // Whether the output is written progressive: only a JPEG source of several scans asks for it.
    virtual bool Progressive() const { return false; }
    // The file holds several pictures (an animation, an image sequence), of which only the first
    // (the default one) is decoded.
    virtual bool FirstOfSeveral() const { return false; }

    // The most memory the decode takes apart from what the sink keeps: the source's read buffer,
    // the library's own state, a profile, and any picture that the library needs whole. Known
    // before decoding, so that several conversions can share a memory budget.
    virtual uint64_t DecodeMemory() const = 0;

    // Decodes the picture once into sink (Begin with the stored size, then every row). Returns
    // the first damage when the file's data was lost part of the way: the picture is complete,
    // with the lost part grey. The sink's StopFlag ends the decode early with a failure.
    virtual std::optional<JpegDamage> DecodeRows(JpegRowSink& sink) = 0;
};

// What an opening reads besides the picture, for a conversion asked to keep it.
struct PictureRequest {
    bool readOrientation = false;
    bool readIccProfile = false;
};
