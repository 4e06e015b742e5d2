/*
 * Turns a layer's bytes into a descriptor and a descriptor back into bytes, catching standard
 * exceptions so that the caller gets a failure as text in `error`.
 */
#include "patch/layer_file.h"

#include <cerrno>
#include <exception>

namespace marvek {

UniqueFd LayerFile::Holding(const StateBytes& bytes, std::string& error)
{
    try {
        UniqueFd file = DuplicateFd(bytes.Descriptor());
        if (!file.Valid()) {
            error = "a temporary file cannot be made: " + SystemReason(errno);
        }
        return file;
    } catch (const std::exception& problem) {
        error = problem.what();
        return UniqueFd();
    }
}

bool LayerFile::Read(int fd, std::uint64_t size, StateBytes& bytes, std::string& error)
{
    try {
        // When ReadFrom throws, the assignment does not take place and `bytes` keeps what it held.
        bytes = StateBytes::ReadFrom(fd, size);
        return true;
    } catch (const std::exception& problem) {
        error = problem.what();
        return false;
    }
}

} // namespace marvek
