// For bench/claimedsize: each JPEG file named on the command line, with its size, the DCT blocks
// its header claims (every component's, as jpeg/claimedsize.h counts them), and the bits of file
// per block, tab-separated.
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
        std::printf("%s\t%zu\t%llu\t%.3f\t%s\n", argv[a], data.size(), static_cast<unsigned long long>(blocks),
                    8.0 * static_cast<double>(data.size()) / static_cast<double>(blocks),
                    jpeg_has_multiple_scans(&cinfo) ? "progressive" : "sequential");
        jpeg_destroy_decompress(&cinfo);
    }
    return 0;
}
