#pragma once
// A folder that outputs are written into, held open while they are: every output is created,
// named and replaced relative to this descriptor, so a folder renamed or swapped for a link
// during a run cannot send the writes anywhere else. It also remembers whether the file system
// offers unnamed temporary files there and how they are linked in, so that only the first
// output has to find out.

#include "files/unique_fd.h"

#include <string>
#include <utility>

namespace tarvel::files {

class OutputFolder {
public:
    enum class Unnamed { kUntried, kWorks, kUnavailable };
    // How a finished unnamed file is linked in: by its descriptor, or through /proc.
    enum class LinkWay { kUntried, kDescriptor, kProc };

    // path: the folder as the user named it, for messages. readable: fd was opened to read the
    // folder, so that its flags can be asked for and it can be made durable (an O_PATH
    // descriptor can do neither).
    OutputFolder(UniqueFd fd, std::string path, bool readable = false)
        : fd_(std::move(fd)), path_(std::move(path)), readable_(readable) {}

    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] bool readable() const { return readable_; }

    [[nodiscard]] Unnamed unnamed() const { return unnamed_; }
    void set_unnamed(Unnamed unnamed) { unnamed_ = unnamed; }
    [[nodiscard]] LinkWay link_way() const { return link_way_; }
    void set_link_way(LinkWay link_way) { link_way_ = link_way; }

    // Nothing stood in the folder when a run began writing into it: a name there is free but
    // for the run's own outputs, which the link of a finished unnamed file finds.
    [[nodiscard]] bool fresh() const { return fresh_; }
    void set_fresh(bool fresh) { fresh_ = fresh; }

private:
    UniqueFd fd_;
    std::string path_;
    bool readable_ = false;
    Unnamed unnamed_ = Unnamed::kUntried;
    LinkWay link_way_ = LinkWay::kUntried;
    bool fresh_ = false;
};

} // namespace tarvel::files
