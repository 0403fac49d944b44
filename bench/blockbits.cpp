// For bench/claimedsize: each JPEG file named on the command line, with its size, the DCT blocks
// its header claims (every component's, as jpeg/claimedsize.h counts them), the bits of file per
// block, its kind, its scans, and the scan-blocks (scans × blocks) per byte that the scan limit
// of jpeg/claimedsize.h weighs, tab-separated.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        uint64_t blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks += static_cast<uint64_t>(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
        const bool progressive = jpeg_has_multiple_scans(&cinfo);
        // The scans as the decoder counts them: every scan read into the coefficients, to the end.
        cinfo.buffered_image = TRUE;
        jpeg_start_decompress(&cinfo);
        while (jpeg_consume_input(&cinfo) != JPEG_REACHED_EOI) {}
        const int scans = cinfo.input_scan_number;
        std::printf("%s\t%zu\t%llu\t%.3f\t%s\t%d\t%.3f\n", argv[a], data.size(),
                    static_cast<unsigned long long>(blocks),
                    8.0 * static_cast<double>(data.size()) / static_cast<double>(blocks),
                    progressive ? "progressive" : "sequential", scans,
                    static_cast<double>(scans) * static_cast<double>(blocks) / static_cast<double>(data.size()));
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    return 0;
}
