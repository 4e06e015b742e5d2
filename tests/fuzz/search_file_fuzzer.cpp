// Feeds arbitrary bytes to the reader of saved searches (the search window's
// Open Search) and checks what must always hold: no crash, a refusal that
// names the file and leaves the search it was to fill as it was, and a
// search it accepts written again as it reads back.

#include "search_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = QStringLiteral("/fuzz/saved.marvek-search");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SearchFile untouched;
    const QByteArray before = untouched.toJson();
    SearchFile read = untouched;
    if (const auto refusal = SearchFile::parse(path, bytes, read)) {
        Require(refusal->contains(path), "a refusal names the file");
        Require(read.toJson() == before, "a refusal leaves the search as it was");
        return 0;
    }
    const QByteArray written = read.toJson();
    SearchFile again;
    Require(!SearchFile::parse(path, written, again), "a search it accepts reads back when written");
    Require(again.toJson() == written, "a search reads back as it was written");
    return 0;
}
