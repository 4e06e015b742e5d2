#pragma once

#include "decode/archive_member.h"
#include "patch/byte_fields.h"

#include <any>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace marvek {

// What taking one container off a layer gave: the content inside and the
// rewriter's own record of the container around it (what it needs to put
// new content in its place), or that the bytes are not that container after
// all and are the state as it is, or the members of a zip archive to choose
// from, or a failure with its reason.
class LayerUnwrap {
public:
    enum class Kind { Unwrapped, NotPacked, ChooseMember, Failed };

    static LayerUnwrap Unwrapped(StateBytes inner, std::any frame)
    {
        LayerUnwrap result(Kind::Unwrapped);
        result.Content = std::move(inner);
        result.Record = std::move(frame);
        return result;
    }
    static LayerUnwrap NotPacked() { return LayerUnwrap(Kind::NotPacked); }
    static LayerUnwrap ChooseMember(std::vector<ArchiveMember> members)
    {
        LayerUnwrap result(Kind::ChooseMember);
        result.MemberList = std::move(members);
        return result;
    }
    static LayerUnwrap Failed(std::string reason)
    {
        LayerUnwrap result(Kind::Failed);
        result.Text = std::move(reason);
        return result;
    }

    Kind GetKind() const { return TheKind; }
    // Unwrapped: the content, to be taken by the caller.
    StateBytes& Inner() { return Content; }
    // Unwrapped: the record the rewriter's Wrap is given back.
    const std::any& Frame() const { return Record; }
    const std::vector<ArchiveMember>& Members() const { return MemberList; }
    const std::string& Reason() const { return Text; }

    // What is wrong with content past the decoding limit, to follow its
    // name: "decodes to more than the limit of 4 GiB".
    static std::string OverLimit(std::uint64_t limit);

private:
    explicit LayerUnwrap(Kind kind) : TheKind(kind) {}

    Kind TheKind;
    StateBytes Content;
    std::any Record;
    std::vector<ArchiveMember> MemberList;
    std::string Text;
};

} // namespace marvek
