#include "picture/heiflayout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picture/heifclaims.h"
#include "picture/picturefailure.h"

namespace {

constexpr uint32_t FourCc(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}

// The item types that libheif decodes as images.
bool IsImage(uint32_t itemType) {
    return itemType == FourCc("hvc1") || itemType == FourCc("av01") || itemType == FourCc("grid") ||
           itemType == FourCc("iovl") || itemType == FourCc("iden");
}

// A picture's width and height.
struct Size {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t Pixels() const { return width * height; }  // at most 2^64 - 2^33 + 1: each is 32 bits
};

Size Larger(Size a, Size b) { return b.Pixels() > a.Pixels() ? b : a; }

uint64_t Add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t Multiply(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// Big-endian fields of a span of bytes; a read past its end gives 0 and leaves Ok() false.
class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }
    std::size_t Left() const { return size_ - at_; }
    const uint8_t* Here() const { return data_ + at_; }

    uint64_t Read(std::size_t bytes) {
        if (bytes > Left()) {
            ok_ = false;
            at_ = size_;
            return 0;
        }
        uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | data_[at_++];
        return value;
    }
    void Skip(std::size_t bytes) {
        if (bytes > Left()) ok_ = false;
        at_ += std::min(bytes, Left());
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Bits of a codec header, most significant first; a read past the end gives 0 and leaves Ok()
// false.
class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }

    uint64_t Bits(int n) {
        uint64_t value = 0;
        for (int i = 0; i < n; ++i) {
            if (at_ >= size_ * 8) {
                ok_ = false;
                return 0;
            }
            value = value << 1 | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1u);
            ++at_;
        }
        return value;
    }
    void Skip(uint64_t n) {
        if (n > size_ * 8 - std::min<uint64_t>(at_, size_ * 8)) ok_ = false;
        at_ = std::min<uint64_t>(at_ + n, size_ * 8);
    }
    // An Exp-Golomb code (HEVC's ue(v)).
    uint64_t Golomb() {
        int zeros = 0;
        while (Bits(1) == 0) {
            if (!ok_ || ++zeros > 32) {
                ok_ = false;
                return 0;
            }
        }
        return (uint64_t{1} << zeros) - 1 + Bits(zeros);
    }
    // AV1's uvlc().
    uint64_t Uvlc() {
        int zeros = 0;
        while (Bits(1) == 0) {
            if (!ok_) return 0;
            if (++zeros >= 32) return UINT32_MAX;
        }
        return (uint64_t{1} << zeros) - 1 + Bits(zeros);
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    uint64_t at_ = 0;
    bool ok_ = true;
};

[[noreturn]] void Refuse(FileKind kind, const std::string& words) { ThrowPictureFailure(kind, words); }

// Calls visit(type, content, size) for each box of a span, up to the first that does not fit in
// it (where libheif's reading of the span ends too); more than kMaxItems boxes are refused.
template <typename Visit>
void ForEachBox(const uint8_t* data, std::size_t size, FileKind kind, const Visit& visit) {
    std::size_t at = 0;
    uint64_t count = 0;
    while (size - at >= 8) {
        ByteReader r(data + at, size - at);
        uint64_t length = r.Read(4);
        const auto type = static_cast<uint32_t>(r.Read(4));
        std::size_t header = 8;
        if (length == 1) {
            length = r.Read(8);
            header = 16;
            if (!r.Ok()) return;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) return;
        if (++count > kMaxItems) Refuse(kind, "a box holds more than " + std::to_string(kMaxItems) + " boxes");
        visit(type, data + at + header, static_cast<std::size_t>(length) - header);
        at += static_cast<std::size_t>(length);
    }
}

struct Extent {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: to the end of the file or of the idat box
};

struct Location {
    uint64_t method = 0;  // 0: the file, 1: the meta box's idat box
    std::vector<Extent> extents;
};

struct Property {
    uint32_t type = 0;
    const uint8_t* content = nullptr;
    std::size_t size = 0;
};

// One meta box as libheif reads it: the first box of each kind among its children.
struct Meta {
    std::vector<uint8_t> bytes;
    bool hasPrimary = false;
    uint32_t primary = 0;
    std::map<uint32_t, uint32_t> itemTypes;  // the first infe of each item
    std::map<uint32_t, Location> locations;  // the first iloc entry of each item
    // Every dimg reference of each derived image (its inputs, in order, repeated as referenced),
    // and every auxl reference to each image (its auxiliary images).
    std::map<uint32_t, std::vector<uint32_t>> inputs;
    std::map<uint32_t, std::vector<uint32_t>> auxiliaries;
    uint64_t referenceCount = 0;
    std::vector<Property> properties;                        // ipco's, numbered from 1
    std::map<uint32_t, std::vector<uint32_t>> associations;  // every ipma entry of each item
    uint64_t associationCount = 0;
    const uint8_t* idat = nullptr;
    std::size_t idatSize = 0;
};

void ReadItemInfo(const uint8_t* data, std::size_t size, FileKind kind, Meta& meta) {
    ByteReader r(data, size);
    const uint64_t version = r.Read(1);
    r.Skip(3);
    r.Skip(version == 0 ? 2 : 4);
    if (!r.Ok()) return;
    ForEachBox(r.Here(), r.Left(), kind, [&](uint32_t type, const uint8_t* content, std::size_t length) {
        if (type != FourCc("infe")) return;
        ByteReader e(content, length);
        const uint64_t infeVersion = e.Read(1);
        e.Skip(3);
        // The first infe of an item is libheif's; before version 2 it has no item type, and so
        // is never an image.
        const auto id = static_cast<uint32_t>(e.Read(infeVersion == 3 ? 4 : 2));
        e.Skip(2);
        const auto itemType = static_cast<uint32_t>(infeVersion >= 2 ? e.Read(4) : 0);
        if (e.Ok()) meta.itemTypes.emplace(id, itemType);
    });
}

void ReadLocations(const uint8_t* data, std::size_t size, FileKind kind, Meta& meta) {
    ByteReader r(data, size);
    const uint64_t version = r.Read(1);
    r.Skip(3);
    const uint64_t sizes = r.Read(2);
    const std::size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const std::size_t indexSize = version == 0 ? 0 : sizes & 15;
    const uint64_t items = r.Read(version < 2 ? 2 : 4);
    if (items > kMaxItems) Refuse(kind, "the file lists more than " + std::to_string(kMaxItems) + " items' data");
    uint64_t extents = 0;
    for (uint64_t i = 0; i < items && r.Ok(); ++i) {
        Location location;
        const auto id = static_cast<uint32_t>(r.Read(version < 2 ? 2 : 4));
        if (version > 0) location.method = r.Read(2) & 15;
        r.Skip(2);
        const uint64_t base = r.Read(baseSize);
        const uint64_t count = r.Read(2);
        extents += count;
        if (extents > kMaxExtents)
            Refuse(kind, "the file's items' data come in more than " + std::to_string(kMaxExtents) + " pieces");
        for (uint64_t e = 0; e < count && r.Ok(); ++e) {
            r.Skip(indexSize);
            const uint64_t offset = r.Read(offsetSize);
            location.extents.push_back({Add(base, offset), r.Read(lengthSize)});
        }
        if (r.Ok()) meta.locations.emplace(id, std::move(location));
    }
}

void ReadReferences(const uint8_t* data, std::size_t size, FileKind kind, Meta& meta) {
    ByteReader r(data, size);
    const std::size_t idSize = r.Read(1) == 0 ? 2 : 4;
    r.Skip(3);
    if (!r.Ok()) return;
    ForEachBox(r.Here(), r.Left(), kind, [&](uint32_t type, const uint8_t* content, std::size_t length) {
        if (type != FourCc("dimg") && type != FourCc("auxl")) return;
        ByteReader e(content, length);
        const auto from = static_cast<uint32_t>(e.Read(idSize));
        const uint64_t count = e.Read(2);
        for (uint64_t i = 0; i < count && e.Ok(); ++i) {
            const auto to = static_cast<uint32_t>(e.Read(idSize));
            if (!e.Ok()) break;
            if (++meta.referenceCount > kMaxReferences)
                Refuse(kind,
                       "the file holds more than " + std::to_string(kMaxReferences) + " references between items");
            if (type == FourCc("dimg"))
                meta.inputs[from].push_back(to);
            else
                meta.auxiliaries[to].push_back(from);
        }
    });
}

void ReadAssociations(const uint8_t* data, std::size_t size, FileKind kind, Meta& meta) {
    ByteReader r(data, size);
    const uint64_t version = r.Read(1);
    const uint64_t flags = r.Read(3);
    const uint64_t entries = r.Read(4);
    for (uint64_t i = 0; i < entries && r.Ok(); ++i) {
        const auto id = static_cast<uint32_t>(r.Read(version < 1 ? 2 : 4));
        const uint64_t count = r.Read(1);
        for (uint64_t a = 0; a < count && r.Ok(); ++a) {
            const uint64_t index = (flags & 1) ? r.Read(2) & 0x7fff : r.Read(1) & 0x7f;
            if (!r.Ok()) break;
            if (++meta.associationCount > kMaxReferences)
                Refuse(kind, "the file holds more than " + std::to_string(kMaxReferences) + " item properties");
            meta.associations[id].push_back(static_cast<uint32_t>(index));
        }
    }
}

void ReadMeta(Meta& meta, FileKind kind) {
    ByteReader r(meta.bytes.data(), meta.bytes.size());
    r.Skip(4);
    if (!r.Ok()) return;
    std::set<uint32_t> seen;
    ForEachBox(r.Here(), r.Left(), kind, [&](uint32_t type, const uint8_t* content, std::size_t length) {
        if (!seen.insert(type).second) return;  // libheif takes the first of each kind
        if (type == FourCc("pitm")) {
            ByteReader p(content, length);
            const uint64_t version = p.Read(1);
            p.Skip(3);
            meta.primary = static_cast<uint32_t>(p.Read(version == 0 ? 2 : 4));
            meta.hasPrimary = p.Ok();
        } else if (type == FourCc("iinf")) {
            ReadItemInfo(content, length, kind, meta);
        } else if (type == FourCc("iloc")) {
            ReadLocations(content, length, kind, meta);
        } else if (type == FourCc("iref")) {
            ReadReferences(content, length, kind, meta);
        } else if (type == FourCc("idat")) {
            meta.idat = content;
            meta.idatSize = length;
        } else if (type == FourCc("iprp")) {
            bool firstProperties = true;
            ForEachBox(content, length, kind, [&](uint32_t inner, const uint8_t* data, std::size_t size) {
                if (inner == FourCc("ipco") && firstProperties) {
                    firstProperties = false;
                    ForEachBox(data, size, kind, [&](uint32_t property, const uint8_t* c, std::size_t n) {
                        meta.properties.push_back({property, c, n});
                    });
                } else if (inner == FourCc("ipma")) {
                    ReadAssociations(data, size, kind, meta);
                }
            });
        }
    });
}

// The sizes and pictures that a coded item's codec headers and data give.
struct CodecFacts {
    Size largest;
    uint64_t pictures = 0;
    int bitDepth = 0;
};

// The bytes of a NAL unit's payload with the emulation-prevention bytes taken out.
std::vector<uint8_t> Unescaped(const uint8_t* nal, std::size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

// An HEVC sequence parameter set (after its two-byte NAL header): the picture's size and depth.
void ReadHevcSequence(const uint8_t* payload, std::size_t size, CodecFacts& facts) {
    const std::vector<uint8_t> rbsp = Unescaped(payload, size);
    BitReader b(rbsp.data(), rbsp.size());
    b.Skip(4);
    const auto subLayers = static_cast<int>(b.Bits(3));
    b.Skip(1 + 88 + 8);  // the general profile, tier and level
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = b.Bits(1) != 0;
        level[i] = b.Bits(1) != 0;
    }
    if (subLayers > 0) b.Skip(2 * static_cast<uint64_t>(8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        b.Skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
    b.Golomb();
    if (b.Golomb() == 3) b.Skip(1);
    const uint64_t width = b.Golomb(), height = b.Golomb();
    if (!b.Ok()) return;
    facts.largest = Larger(facts.largest, {width, height});
    if (b.Bits(1) != 0)
        for (int i = 0; i < 4; ++i)
            b.Golomb();
    const uint64_t luma = b.Golomb() + 8, chroma = b.Golomb() + 8;
    if (b.Ok())
        facts.bitDepth =
            std::max<int>(facts.bitDepth, static_cast<int>(std::min<uint64_t>(64, std::max(luma, chroma))));
}

// An AV1 sequence header: the largest frame and the depth.
void ReadAv1Sequence(const uint8_t* data, std::size_t size, CodecFacts& facts) {
    BitReader b(data, size);
    const uint64_t profile = b.Bits(3);
    b.Skip(1);
    const bool reduced = b.Bits(1) != 0;
    if (reduced) {
        b.Skip(5);
    } else {
        bool decoderModel = false;
        uint64_t delayBits = 0;
        if (b.Bits(1) != 0) {  // timing info
            b.Skip(64);
            if (b.Bits(1) != 0) b.Uvlc();
            decoderModel = b.Bits(1) != 0;
            if (decoderModel) {
                delayBits = b.Bits(5) + 1;
                b.Skip(32 + 5 + 5);
            }
        }
        const bool displayDelay = b.Bits(1) != 0;
        const uint64_t points = b.Bits(5) + 1;
        for (uint64_t i = 0; i < points && b.Ok(); ++i) {
            b.Skip(12);
            if (b.Bits(5) > 7) b.Skip(1);
            if (decoderModel && b.Bits(1) != 0) b.Skip(2 * delayBits + 1);
            if (displayDelay && b.Bits(1) != 0) b.Skip(4);
        }
    }
    const int widthBits = static_cast<int>(b.Bits(4)) + 1, heightBits = static_cast<int>(b.Bits(4)) + 1;
    const uint64_t width = b.Bits(widthBits) + 1, height = b.Bits(heightBits) + 1;
    if (!b.Ok()) return;
    facts.largest = Larger(facts.largest, {width, height});
    if (!reduced && b.Bits(1) != 0) b.Skip(7);  // frame id numbers
    b.Skip(3);
    bool orderHint = false;
    if (!reduced) {
        b.Skip(4);
        orderHint = b.Bits(1) != 0;
        if (orderHint) b.Skip(2);
        uint64_t screenContent = 2;
        if (b.Bits(1) == 0) screenContent = b.Bits(1);
        if (screenContent > 0 && b.Bits(1) == 0) b.Skip(1);
        if (orderHint) b.Skip(3);
    }
    b.Skip(3);
    int depth = 8;
    if (b.Bits(1) != 0) depth = profile == 2 && b.Bits(1) != 0 ? 12 : 10;
    if (b.Ok()) facts.bitDepth = std::max(facts.bitDepth, depth);
}

// An item's data, read by its position among the data's extents.
class ItemData {
public:
    ItemData(FileWindow& window, const Meta& meta, const Location& location) : window_(window), meta_(meta) {
        const uint64_t fileSize = window.File().Size();
        for (const Extent& e : location.extents) {
            const uint64_t end = location.method == 1 ? meta.idatSize : fileSize;
            // libheif reads no extent that reaches past the file's end (it fails instead), nor
            // any of another construction method.
            if (location.method > 1 || e.offset >= end) continue;
            const uint64_t length = std::min(e.length == 0 ? end - e.offset : e.length, end - e.offset);
            pieces_.push_back({bytes_, location.method == 1, e.offset, length});
            bytes_ = Add(bytes_, length);
        }
    }

    // The item's bytes, as far as the file has them: what libheif copies of it at the most.
    uint64_t Bytes() const { return bytes_; }

    // Up to n bytes at offset in the data, fewer where the extents reach past the file's end.
    std::size_t ReadAt(uint64_t offset, uint8_t* into, std::size_t n) {
        std::size_t done = 0;
        // The piece that holds offset: the last that starts at or before it.
        auto p = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](uint64_t at, const Piece& piece) { return at < piece.at; });
        if (p == pieces_.begin()) return 0;
        for (--p; p != pieces_.end() && done < n; ++p) {
            const uint64_t in = offset + done - p->at;
            if (in >= p->length) continue;
            const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(n - done, p->length - in));
            std::size_t got = take;
            if (p->inIdat)
                std::copy_n(meta_.idat + p->start + in, take, into + done);
            else
                got = window_.ReadAt(p->start + in, into + done, take);
            done += got;
            if (got < take) break;
        }
        return done;
    }

private:
    struct Piece {
        uint64_t at;  // where in the item's data it begins
        bool inIdat;
        uint64_t start;
        uint64_t length;
    };
    FileWindow& window_;
    const Meta& meta_;
    std::vector<Piece> pieces_;
    uint64_t bytes_ = 0;
};

// Bytes in memory, read as ItemData is.
struct SpanData {
    const uint8_t* data;
    std::size_t size;
    std::size_t ReadAt(uint64_t offset, uint8_t* into, std::size_t n) const {
        if (offset >= size) return 0;
        const std::size_t take = std::min<std::size_t>(n, size - static_cast<std::size_t>(offset));
        std::copy_n(data + offset, take, into);
        return take;
    }
};

// Every HEVC NAL unit of data, as libheif hands them to libde265: each after a 4-byte length.
template <typename Data>
void ScanHevcData(Data& data, uint64_t size, CodecFacts& facts) {
    uint64_t at = 0;
    uint8_t head[512];
    while (size - at >= 4) {
        uint8_t length[4];
        if (data.ReadAt(at, length, 4) < 4) return;
        const uint64_t n = uint64_t{length[0]} << 24 | uint64_t{length[1]} << 16 | uint64_t{length[2]} << 8 | length[3];
        at += 4;
        if (n > size - at) return;
        const std::size_t got = data.ReadAt(at, head, static_cast<std::size_t>(std::min<uint64_t>(n, sizeof head)));
        if (got >= 3) {
            const int type = (head[0] >> 1) & 0x3f;
            if (type == 33) ReadHevcSequence(head + 2, got - 2, facts);
            // The first slice segment of a picture starts a picture that libde265 decodes.
            if ((type <= 9 || (type >= 16 && type <= 21)) && (head[2] & 0x80) != 0) ++facts.pictures;
        }
        at += n;
    }
}

// Every AV1 OBU of data: sequence headers and frames.
template <typename Data>
void ScanAv1Data(Data& data, uint64_t size, CodecFacts& facts) {
    uint64_t at = 0;
    uint8_t head[256];
    while (at < size) {
        uint8_t header[10];
        const std::size_t got = data.ReadAt(at, header, static_cast<std::size_t>(std::min<uint64_t>(10, size - at)));
        if (got == 0) return;
        const int type = (header[0] >> 3) & 15;
        std::size_t used = (header[0] & 4) != 0 ? 2 : 1;
        uint64_t n = size - at - std::min<uint64_t>(used, size - at);
        if ((header[0] & 2) != 0) {
            n = 0;
            for (int i = 0;; ++i) {
                if (used >= got || i == 8) return;
                const uint8_t byte = header[used++];
                n |= uint64_t{byte & 0x7fu} << (7 * i);
                if ((byte & 0x80) == 0) break;
            }
        }
        at += used;
        if (n > size - at) n = size - at;
        if (type == 1) {
            const std::size_t read =
                data.ReadAt(at, head, static_cast<std::size_t>(std::min<uint64_t>(n, sizeof head)));
            ReadAv1Sequence(head, read, facts);
        } else if (type == 3 || type == 6) {
            ++facts.pictures;
        }
        at += n;
    }
}

// What decoding one item costs, with everything it derives from.
struct ItemCost {
    uint64_t work = 0;
    uint64_t leastBytes = 0;  // the fewest bytes that can describe what the work makes
    Size picture;             // the larger of the stated size and the one made
    uint64_t made = 0;        // the pixels the decode makes, as the codec's headers or the canvas give them
    uint64_t largestCoded = 0;
    Size largest;  // the largest picture stated or made anywhere in the derivation
    int bitDepth = 8;
    bool av1 = false;
};

// Walks the items that the primary image's decode reaches in one meta box.
class MetaWalk {
public:
    MetaWalk(FileWindow& window, const Meta& meta, FileKind kind) : window_(window), meta_(meta), kind_(kind) {}

    ItemCost Cost(uint32_t id, int depth) {
        if (const auto found = done_.find(id); found != done_.end()) return found->second;
        // libheif decodes a derived image's inputs by recursion, with no limit of its own.
        if (depth > kMaxDepth)
            Refuse(kind_, "its derived images nest more than " + std::to_string(kMaxDepth) + " deep");
        if (!visiting_.insert(id).second) Refuse(kind_, "image item " + std::to_string(id) + " derives from itself");
        ItemCost cost;
        const uint32_t itemType = TypeOf(id);
        if (itemType == FourCc("hvc1") || itemType == FourCc("av01")) {
            cost = CodedCost(id, itemType == FourCc("av01"));
        } else if (itemType == FourCc("grid") || itemType == FourCc("iovl") || itemType == FourCc("iden")) {
            // libheif makes the canvas its data gives, and states the size ispe gives: the larger
            // counts, and the canvas is what its inputs must cover.
            const Size canvas = itemType == FourCc("iden") ? Size{} : CanvasSize(id, itemType == FourCc("grid"));
            cost.picture = Larger(StatedSize(id), canvas);
            cost.work = cost.picture.Pixels();
            uint64_t covered = 0;
            for (const uint32_t input : Listed(meta_.inputs, id)) {
                // libheif 1.15 decodes an iden's or iovl's input without asking whether it is an
                // image, and aborts the process (a failed assertion) when it is not.
                if (!IsImage(TypeOf(input)))
                    Refuse(kind_, "derived image item " + std::to_string(id) + " refers to item " +
                                      std::to_string(input) + ", which is no image");
                const ItemCost in = Cost(input, depth + 1);
                cost.work = Add(cost.work, in.work);
                cost.leastBytes = Add(cost.leastBytes, in.leastBytes);
                covered = Add(covered, in.made);
                if (itemType == FourCc("iden")) cost.picture = Larger(cost.picture, in.picture);
                Merge(cost, in);
            }
            cost.made = itemType == FourCc("iden") ? covered : (canvas.Pixels() > 0 ? canvas : cost.picture).Pixels();
            if (cost.made > covered)
                cost.leastBytes = Add(cost.leastBytes, (cost.made - covered) / heifclaims::kUncoveredPixelsPerByte);
        }
        // The alpha plane is decoded with the image; only one of them is, so the largest counts.
        ItemCost alpha;
        for (const uint32_t plane : AlphaPlanes(id)) {
            const ItemCost in = Cost(plane, depth + 1);
            if (in.work >= alpha.work) alpha = in;
            Merge(cost, in);
        }
        cost.work = Add(cost.work, alpha.work);
        cost.leastBytes = Add(cost.leastBytes, alpha.leastBytes);
        cost.largest = Larger(cost.largest, cost.picture);
        visiting_.erase(id);
        done_.emplace(id, cost);
        return cost;
    }

    bool HasAlpha(uint32_t id) const { return !AlphaPlanes(id).empty(); }

    // Every item's data as libheif copies it while reading the file, codec headers included.
    uint64_t ItemBytes() {
        uint64_t total = 0;
        for (const auto& [id, itemType] : meta_.itemTypes) {
            if (const auto location = meta_.locations.find(id); location != meta_.locations.end())
                total = Add(total, ItemData(window_, meta_, location->second).Bytes());
            for (const Property* p : PropertiesOf(id))
                if (p->type == FourCc("hvcC") || p->type == FourCc("av1C")) total = Add(total, p->size);
        }
        return total;
    }

private:
    static constexpr int kMaxDepth = 16;

    static void Merge(ItemCost& into, const ItemCost& from) {
        into.largestCoded = std::max(into.largestCoded, from.largestCoded);
        into.largest = Larger(into.largest, from.largest);
        into.bitDepth = std::max(into.bitDepth, from.bitDepth);
        into.av1 = into.av1 || from.av1;
    }

    std::vector<const Property*> PropertiesOf(uint32_t id) const {
        std::vector<const Property*> found;
        if (const auto a = meta_.associations.find(id); a != meta_.associations.end())
            for (const uint32_t index : a->second)
                if (index >= 1 && index <= meta_.properties.size()) found.push_back(&meta_.properties[index - 1]);
        return found;
    }

    uint32_t TypeOf(uint32_t id) const {
        const auto type = meta_.itemTypes.find(id);
        return type == meta_.itemTypes.end() ? 0 : type->second;
    }

    static const std::vector<uint32_t>& Listed(const std::map<uint32_t, std::vector<uint32_t>>& lists, uint32_t id) {
        static const std::vector<uint32_t> none;
        const auto found = lists.find(id);
        return found == lists.end() ? none : found->second;
    }

    // The items that are this one's alpha plane (an auxiliary image of an alpha kind).
    std::vector<uint32_t> AlphaPlanes(uint32_t id) const {
        std::vector<uint32_t> planes;
        for (const uint32_t aux : Listed(meta_.auxiliaries, id)) {
            for (const Property* p : PropertiesOf(aux)) {
                if (p->type != FourCc("auxC") || p->size < 4) continue;
                const std::string kind(reinterpret_cast<const char*>(p->content) + 4,
                                       strnlen(reinterpret_cast<const char*>(p->content) + 4, p->size - 4));
                if (kind == "urn:mpeg:avc:2015:auxid:1" || kind == "urn:mpeg:hevc:2015:auxid:1" ||
                    kind == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha") {
                    planes.push_back(aux);
                    break;
                }
            }
        }
        return planes;
    }

    // The largest size that the item's ispe properties state.
    Size StatedSize(uint32_t id) const {
        Size size;
        for (const Property* p : PropertiesOf(id)) {
            if (p->type != FourCc("ispe")) continue;
            ByteReader r(p->content, p->size);
            r.Skip(4);
            const uint64_t width = r.Read(4), height = r.Read(4);
            if (r.Ok()) size = Larger(size, {width, height});
        }
        return size;
    }

    ItemCost CodedCost(uint32_t id, bool av1) {
        CodecFacts facts;
        for (const Property* p : PropertiesOf(id)) {
            if (p->type == FourCc("hvcC") && !av1) ReadHevcConfiguration(*p, facts);
            if (p->type == FourCc("av1C") && av1) ReadAv1Configuration(*p, facts);
        }
        if (const auto location = meta_.locations.find(id); location != meta_.locations.end()) {
            ItemData data(window_, meta_, location->second);
            if (av1)
                ScanAv1Data(data, data.Bytes(), facts);
            else
                ScanHevcData(data, data.Bytes(), facts);
        }
        ItemCost cost;
        cost.picture = Larger(StatedSize(id), facts.largest);
        cost.work = Multiply(cost.picture.Pixels(), std::max<uint64_t>(facts.pictures, 1));
        cost.leastBytes = cost.work / (av1 ? heifclaims::kAv1PixelsPerByte : heifclaims::kHevcPixelsPerByte);
        // The decoder makes the size its headers give, whatever ispe states: only that covers a
        // canvas.
        cost.made = (facts.largest.Pixels() > 0 ? facts.largest : StatedSize(id)).Pixels();
        cost.largestCoded = cost.picture.Pixels();
        cost.bitDepth = std::max(facts.bitDepth, 8);
        cost.av1 = av1;
        return cost;
    }

    static void ReadHevcConfiguration(const Property& p, CodecFacts& facts) {
        ByteReader r(p.content, p.size);
        r.Skip(17);
        facts.bitDepth = std::max(facts.bitDepth, static_cast<int>(r.Read(1) & 7) + 8);
        r.Skip(4);
        const uint64_t arrays = r.Read(1);
        for (uint64_t a = 0; a < arrays && r.Ok(); ++a) {
            const int type = static_cast<int>(r.Read(1) & 0x3f);
            const uint64_t units = r.Read(2);
            for (uint64_t u = 0; u < units && r.Ok(); ++u) {
                const std::size_t length = r.Read(2);
                if (length > r.Left()) return;
                if (type == 33 && length > 2) ReadHevcSequence(r.Here() + 2, length - 2, facts);
                r.Skip(length);
            }
        }
    }

    static void ReadAv1Configuration(const Property& p, CodecFacts& facts) {
        if (p.size < 4) return;
        const uint8_t flags = p.content[2];
        facts.bitDepth = std::max(facts.bitDepth, (flags & 0x40) == 0 ? 8 : (flags & 0x20) != 0 ? 12 : 10);
        // The configuration's OBUs, which libheif puts before the item's data.
        SpanData obus{p.content + 4, p.size - 4};
        ScanAv1Data(obus, obus.size, facts);
    }

    // A grid's or an overlay's canvas, as its data gives it.
    Size CanvasSize(uint32_t id, bool grid) {
        const auto location = meta_.locations.find(id);
        if (location == meta_.locations.end()) return {};
        uint8_t head[16] = {};
        ItemData data(window_, meta_, location->second);
        const std::size_t got = data.ReadAt(0, head, sizeof head);
        ByteReader r(head, got);
        r.Skip(1);
        const bool wide = (r.Read(1) & 1) != 0;
        r.Skip(grid ? 2 : (wide ? 16 : 8));  // rows and columns, or the fill colour
        const uint64_t width = r.Read(wide ? 4 : 2), height = r.Read(wide ? 4 : 2);
        return r.Ok() ? Size{width, height} : Size{};
    }

    FileWindow& window_;
    const Meta& meta_;
    FileKind kind_;
    std::map<uint32_t, ItemCost> done_;
    std::set<uint32_t> visiting_;
};

}  // namespace

HeifLayout ReadHeifLayout(FileWindow& window, FileKind kind) {
    HeifLayout layout;
    bool found = false;
    const uint64_t fileSize = window.File().Size();
    // libheif reads every top-level box up to the first that does not fit in the file and keeps
    // the last meta box; each is read here, and the larger figures kept, so that a meta box
    // that libheif sees otherwise cannot hide the one it uses.
    uint64_t at = 0;
    while (fileSize - at >= 8) {
        uint8_t head[16];
        const std::size_t got = window.ReadAt(at, head, sizeof head);
        ByteReader r(head, got);
        uint64_t length = r.Read(4);
        const auto type = static_cast<uint32_t>(r.Read(4));
        uint64_t header = 8;
        if (length == 1) {
            length = r.Read(8);
            header = 16;
        } else if (length == 0) {
            length = fileSize - at;
        }
        if (!r.Ok() || length < header || length > fileSize - at) break;
        if (type == FourCc("meta")) {
            // libheif keeps every meta box it reads parsed.
            layout.metaBytes = Add(layout.metaBytes, length);
            if (layout.metaBytes > kMaxMetaBytes)
                Refuse(kind, "its meta boxes of " + std::to_string(layout.metaBytes) + " bytes are larger than " +
                                 std::to_string(kMaxMetaBytes) + " bytes");
            Meta meta;
            meta.bytes.resize(static_cast<std::size_t>(length - header));
            if (window.ReadAt(at + header, meta.bytes.data(), meta.bytes.size()) < meta.bytes.size()) break;
            ReadMeta(meta, kind);
            MetaWalk walk(window, meta, kind);
            layout.itemBytes = std::max(layout.itemBytes, walk.ItemBytes());
            const auto primary = meta.itemTypes.find(meta.primary);
            if (meta.hasPrimary && primary != meta.itemTypes.end() && IsImage(primary->second)) {
                const ItemCost cost = walk.Cost(meta.primary, 0);
                found = true;
                layout.decodedPixels = std::max(layout.decodedPixels, cost.work);
                layout.leastBytes = std::max(layout.leastBytes, cost.leastBytes);
                layout.primaryPixels = std::max(layout.primaryPixels, cost.picture.Pixels());
                layout.largestCodedPixels = std::max(layout.largestCodedPixels, cost.largestCoded);
                if (cost.largest.Pixels() >= layout.largestWidth * layout.largestHeight) {
                    layout.largestWidth = cost.largest.width;
                    layout.largestHeight = cost.largest.height;
                }
                layout.bitDepth = std::max(layout.bitDepth, cost.bitDepth);
                layout.av1 = layout.av1 || cost.av1;
                layout.alpha = layout.alpha || walk.HasAlpha(meta.primary);
            }
        }
        at += length;
    }
    // Items that share their bytes make libheif hold copies of them many times over.
    if (layout.itemBytes / 2 > fileSize)
        Refuse(kind, "its items' data add up to " + std::to_string(layout.itemBytes) +
                         " bytes, more than twice the file's " + std::to_string(fileSize));
    layout.found = found;
    return layout;
}
