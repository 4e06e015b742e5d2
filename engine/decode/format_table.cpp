/*
 * Picks the reader for a file by walking a constant table of function pointers. Each row joins a
 * kind to its bid, its description, its whole-file decoder and an opener for streamed decoding.
 * Find hands a file's head to the bids from the top and stops at the first that accepts, so a
 * row's position is its priority.
 */
#include "decode/format_table.h"

#include "decode/formats/bare_zlib_reader.h"
#include "decode/formats/ducc_reader.h"
#include "decode/formats/ducc_stream.h"
#include "decode/formats/fcsx_reader.h"
#include "decode/formats/png_state_reader.h"
#include "decode/formats/rastate_reader.h"
#include "decode/formats/rzip_reader.h"
#include "decode/formats/rzip_stream.h"
#include "decode/formats/zip_reader.h"
#include "decode/formats/zip_stream.h"
#include "decode/streams/gzip_reader.h"
#include "decode/streams/gzip_stream.h"
#include "decode/streams/stream_reader.h"
#include "decode/streams/xz_stream.h"
#include "decode/streams/zstd_reader.h"
#include "decode/streams/zstd_stream.h"

namespace marvek {

namespace {

using Kind = ContainerKind;

// The last pointer is null where a format has no streamed form, so it has to be tested before a
// call. Xz, Bzip2 and Lz4 share StreamReader and differ only in the template argument.
constexpr ContainerFormat Table[] = {
    {Kind::Gzip, &GzipReader::Bids, &GzipReader::Describe, &GzipReader::Decode, &GzipStream::Open},
    {Kind::Zstd, &ZstdReader::Bids, &ZstdReader::Describe, &ZstdReader::Decode, &ZstdStream::Open},
    {Kind::Xz, &StreamReader::Bids<Kind::Xz>, &StreamReader::Describe<Kind::Xz>, &StreamReader::Decode<Kind::Xz>,
     &XzStream::Open},
    {Kind::Bzip2, &StreamReader::Bids<Kind::Bzip2>, &StreamReader::Describe<Kind::Bzip2>,
     &StreamReader::Decode<Kind::Bzip2>, nullptr},
    {Kind::Lz4, &StreamReader::Bids<Kind::Lz4>, &StreamReader::Describe<Kind::Lz4>, &StreamReader::Decode<Kind::Lz4>, nullptr},
    {Kind::Zip, &ZipReader::Bids, &ZipReader::Describe, &ZipReader::Decode, &ZipStream::Open},
    {Kind::Rzip, &RzipReader::Bids, &RzipReader::Describe, &RzipReader::Decode, &RzipStream::Open},
    {Kind::Rastate, &RastateReader::Bids, &RastateReader::Describe, &RastateReader::Decode, nullptr},
    {Kind::Ducc, &DuccReader::Bids, &DuccReader::Describe, &DuccReader::Decode, &DuccStream::Open},
    {Kind::Fcsx, &FcsxReader::Bids, &FcsxReader::Describe, &FcsxReader::Decode, nullptr},
    {Kind::PngState, &PngStateReader::Bids, &PngStateReader::Describe, &PngStateReader::Decode, nullptr},
    {Kind::Zlib, &BareZlibReader::Bids, &BareZlibReader::Describe, &BareZlibReader::Decode, nullptr},
};

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const ContainerFormat> FormatTable::Formats() { return Table; }

// The result points into the table and is not the caller's to free.
const ContainerFormat* FormatTable::Find(const FileHead& head)
{
    // For a PNG without a gbAs chunk the PngState row refuses, and so does the zlib row after it:
    // the first byte 0x89 has 9 in its low four bits, not 8.
    for (const ContainerFormat& format : Table) {
        if (format.Bids(head)) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace marvek
