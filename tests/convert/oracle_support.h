#pragma once

// Helpers for tests that compare against cjpeg/djpeg (libjpeg-turbo-progs) in a temporary
// folder.

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// 8-bit samples as a PNM file holds them: rows top first, 1 (PGM) or 3 (PPM) per pixel.
struct Image8 {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> samples;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

void WritePnm(const std::string& path, const Image8& image);
Image8 ReadPnm(const std::string& path);

// A photo-like test picture: smooth gradients plus fine detail, different per seed.
Image8 TestPicture(int width, int height, int seed, int channels = 3);

// Runs a shell command line; returns its exit status.
int Run(const std::string& command);
std::string Quote(const std::string& path);

// Writes image as PNM and runs "cjpeg options" on it into dir/name; returns the path.
std::string Cjpeg(const TempDir& dir, const std::string& name, const Image8& image, const std::string& options);
// Runs "djpeg options -pnm" on a JPEG file and reads the result.
Image8 Djpeg(const TempDir& dir, const std::string& jpegPath, const std::string& options);

// Pixels 0x00RRGGBB, rows top first (grey PNMs give equal channels).
std::vector<uint32_t> Words(const Image8& image);
Image8 FromWords(const std::vector<uint32_t>& words, int width, int height);
