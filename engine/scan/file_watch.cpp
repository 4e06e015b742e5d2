/*
 * Compares two stamps of each open file to tell whether it stayed as it was. Start records the
 * first stamps; without it Check has no files and reports nothing. Check takes the second ones and
 * returns at the first slot that fails.
 */
#include "scan/file_watch.h"

namespace marvek {

void FileWatch::Start(std::vector<Watched> files)
{
    Files = std::move(files);
    Before.assign(Files.size(), std::nullopt);
    PathNamedFile.assign(Files.size(), false);
    for (std::size_t slot = 0; slot < Files.size(); ++slot) {
        Before[slot] = Files[slot].Since ? Files[slot].Since : Files[slot].File->CurrentStamp();
        // Whether the path still names this file; if so, a file put in its
        // place meanwhile is noticed too.
        PathNamedFile[slot] = Before[slot] && InputFile::PathStamp(Files[slot].Path) == Before[slot];
    }
}

std::optional<Message> FileWatch::Check(const ReadsAsBefore& readsAsBefore) const
{
    for (std::size_t slot = 0; slot < Files.size(); ++slot) {
        const Watched& watched = Files[slot];
        const auto now = watched.File->CurrentStamp();
        const std::string name = "File " + std::to_string(slot + 1) + " \"" + watched.Path + "\"";
        // Equal stamps may still differ in status change time; only then are the checksums or the
        // callback consulted, and with neither the file counts as moved.
        const bool contentsMoved =
            now && Before[slot] && now == Before[slot] && now->StatusChangedSince(*Before[slot]) &&
            (watched.Read != nullptr ? !watched.Read->Matches(watched.File->Descriptor())
                                     : !readsAsBefore || !readsAsBefore(slot));
        if (now != Before[slot] || contentsMoved) {
            return Message::Error(name + " was changed by another program during the comparison; compare again");
        }
        // `now` equals the starting stamp here, so a differing stamp means the path no longer
        // leads to the watched file. A path that already failed to at Start is not tested.
        if (PathNamedFile[slot] && InputFile::PathStamp(watched.Path) != now) {
            return Message::Error(name +
                                  " was replaced by another file during the comparison; choose it again and compare again");
        }
    }
    return std::nullopt;
}

} // namespace marvek
