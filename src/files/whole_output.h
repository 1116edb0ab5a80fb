#pragma once
// An output that appears whole or not at all. Its bytes go to a temporary file in the output
// folder (unnamed where the file system allows, else under a hidden name), through one
// descriptor from creation to close; Publish gives it the output's name only when every byte is
// written: linked in under a new name, or renamed over what stands there (a file or a link,
// which is replaced, never followed). Until then an existing output stays exactly as it was, and
// an output that is never published leaves nothing behind, not even after SIGKILL when it was
// unnamed.

#include "files/file_identity.h"
#include "files/output_file.h"
#include "files/result.h"

#include <functional>
#include <string>

namespace tarvel::files {

class OutputFolder;
class SystemCalls;

class WholeOutput {
public:
    // temp_name: the hidden name the file was created under, or empty for an unnamed file (an
    // unnamed file that replaces something is linked in under a hidden name on the way).
    // replacing: something stands at name already.
    WholeOutput(SystemCalls& calls, OutputFolder& folder, std::string name, std::string temp_name,
                bool replacing, OutputFile file);
    WholeOutput(WholeOutput&& other) noexcept;
    WholeOutput& operator=(WholeOutput&&) = delete;
    WholeOutput(const WholeOutput&) = delete;
    WholeOutput& operator=(const WholeOutput&) = delete;
    // An output not published is thrown away.
    ~WholeOutput();

    [[nodiscard]] OutputFile& file() { return file_; }
    // Zero when it was created without its identity (see FileAccess::CreateOutput).
    [[nodiscard]] FileIdentity identity() const { return file_.identity(); }

    // Takes the disk room for an output expected to be about size bytes at once, where the file
    // system can: writing into room taken beforehand spares the file system finding room page
    // by page. Room the output does not fill is given back when it is published. Nothing for
    // an output of one buffer or less, and nothing on Windows.
    void Preallocate(std::int64_t size);

    // Called right before the output takes a name that something stands at, when nothing but
    // the rename is left to do; a failure it answers throws the output away instead.
    using LastLook = std::function<Status()>;

    // Writes what is buffered, gives the file its name and closes it. On failure nothing new
    // stands at the name and the temporary is gone, but for name_taken() (and a hidden
    // temporary the folder does not let go of, which the failure names).
    Status Publish(const LastLook& last_look = {});

    // For an output made as the name was thought free, without a look at it: should a file
    // stand there when it is linked in, Publish fails, name_taken() is set, and the output stays
    // unpublished, so that it can replace that file (ReplaceWhenPublished) once that is allowed.
    void FailIfNameTaken() { fail_if_taken_ = true; }
    [[nodiscard]] bool name_taken() const { return name_taken_; }
    void ReplaceWhenPublished() {
        replacing_ = true;
        name_taken_ = false;
    }

private:
    Status PublishUnnamed(const LastLook& last_look);
    Status PublishNamed(const LastLook& last_look);
    // Links the open unnamed file in under new_name; errno tells why not.
    bool LinkUnnamed(const std::string& new_name);
    // Links the unnamed file in under a fresh hidden name, which it answers (empty on failure).
    std::string LinkUnderHiddenName();
    // Closes the file now linked in under its name; a failed close takes the name away again.
    Status CloseLinked();
    Error LinkFailure(int errno_value);
    Error Failure(const char* operation, int errno_value) const;
    // Removes the hidden temporary after a failure; when the folder refuses, error says where
    // the temporary stays and why, so that nobody has to find it by chance.
    Error DropHiddenTemporary(Error error);
    // Gives back the room taken by Preallocate past the output's end.
    void GiveBackUnusedRoom();

    SystemCalls* calls_;
    OutputFolder* folder_;
    std::string name_;
    std::string temp_name_;
    bool replacing_;
    OutputFile file_;
    bool done_ = false; // published, or thrown away
    bool fail_if_taken_ = false;
    bool name_taken_ = false;
    std::int64_t preallocated_ = 0; // bytes of room taken beforehand, not yet given back
};

// How many hidden names are tried before a temporary gives up (each try is a fresh name).
inline constexpr int kHiddenNameTries = 16;

// A hidden name for a temporary beside the output `name`, distinct on every call and unlikely
// to be taken: ".NAME.tarvel-XXXXXXXX", NAME cut short to keep within the file system's limit.
[[nodiscard]] std::string HiddenTemporaryName(const std::string& name);

} // namespace tarvel::files
