/*
 * Lists which functions take each container off a layer and put it back, and looks a container up
 * in that list. A row must take Unwrap and Wrap from the same rewriter, because Wrap is given back
 * the record Unwrap returned in a std::any, and a ZlibFrame, say, is no use to another rewriter's
 * Wrap.
 */
#include "patch/rewriter_table.h"

#include "patch/containers/bzip2_rewriter.h"
#include "patch/containers/ducc_rewriter.h"
#include "patch/containers/fcsx_rewriter.h"
#include "patch/containers/gzip_rewriter.h"
#include "patch/containers/lz4_rewriter.h"
#include "patch/containers/png_state_rewriter.h"
#include "patch/containers/rastate_rewriter.h"
#include "patch/containers/rzip_rewriter.h"
#include "patch/containers/xz_rewriter.h"
#include "patch/containers/zip_rewriter.h"
#include "patch/containers/zlib_rewriter.h"
#include "patch/containers/zstd_rewriter.h"

namespace marvek {

namespace {

using Format = ContainerKind;

const ContainerRewriter Rows[] = {
    {Format::Gzip, nullptr, GzipRewriter::Unwrap, GzipRewriter::Wrap},
    {Format::Zstd, nullptr, ZstdRewriter::Unwrap, ZstdRewriter::Wrap},
    {Format::Xz, nullptr, XzRewriter::Unwrap, XzRewriter::Wrap},
    {Format::Bzip2, nullptr, Bzip2Rewriter::Unwrap, Bzip2Rewriter::Wrap},
    {Format::Lz4, nullptr, Lz4Rewriter::Unwrap, Lz4Rewriter::Wrap},
    {Format::Zip, nullptr, ZipRewriter::Unwrap, ZipRewriter::Wrap},
    {Format::Rzip, RzipRewriter::Recognise, RzipRewriter::Unwrap, RzipRewriter::Wrap},
    {Format::Rastate, nullptr, RastateRewriter::Unwrap, RastateRewriter::Wrap},
    {Format::Ducc, nullptr, DuccRewriter::Unwrap, DuccRewriter::Wrap},
    {Format::Fcsx, nullptr, FcsxRewriter::Unwrap, FcsxRewriter::Wrap},
    {Format::PngState, nullptr, PngStateRewriter::Unwrap, PngStateRewriter::Wrap},
    {Format::Zlib, nullptr, ZlibRewriter::Unwrap, ZlibRewriter::Wrap},
};

} // namespace

const ContainerRewriter* RewriterTable::Find(ContainerKind kind, const FileHead& head)
{
    // The first row with the kind settles the answer: when its Recognise refuses, the result is
    // null and later rows are not tried, so a kind needs a single row. A row with no Recognise is
    // accepted on its kind alone.
    for (const ContainerRewriter& row : Rows) {
        if (row.Kind == kind) {
            return row.Recognise == nullptr || row.Recognise(head) ? &row : nullptr;
        }
    }
    return nullptr;
}

} // namespace marvek
