#pragma once

#include "convert/photowork.h"

// The photo work of a real batch: ConvertJpegFile's three steps (LoadConversionSource,
// EncodeConversion, WriteConversion) on a picture source, of any format when the job's options
// ask for it, with the memory need from ConversionMemoryEstimate. The output size of a job with
// PhotoJob::sizeFor is decided here, once the header is read, so that the estimate counts it.
class PicturePhotoWork : public PhotoWork {
public:
    ConvertResult Load(const PhotoJob& job, std::unique_ptr<Loaded>& loaded) override;
    ConvertResult Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace& place) override;
};
