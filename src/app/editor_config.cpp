#include "app/editor_config.h"

#include "app/quoted_name.h"
#include "files/system_calls.h"
#include "files/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#ifdef TARVEL_HAVE_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

#ifdef _WIN32
#include "files/windows/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tarvel::app {

// How far the library's answers for one file hold for others, by the sections of the
// .editorconfig files above a folder: for every file of the same kind (ClassOf) in every folder
// under them, for such files in one folder, or for the one file alone.
enum class Sharing { kByClass, kByFolderAndClass, kByPath };

struct EditorConfig::Chain {
    // The .editorconfig files that bear on the folders of this chain, nearest first, each ended
    // by a NUL; empty when there are none.
    std::string files;
    Sharing sharing = Sharing::kByClass;
    std::set<std::string> names; // the whole names that sections name
    std::map<std::string, EditorConfigAnswer> answers;
};

namespace {

// The library reads lines with a buffer of its own size and cuts longer ones; no section is
// taken for sure from such a line.
constexpr std::size_t kLongestLine = 4000;
constexpr std::size_t kReadSize = 64 * 1024;
#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool IsExtensionCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool IsPlainExtension(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsExtensionCharacter);
}

// A name with no glob in it: the library matches it as it is ("{1..3}" is a range there).
bool IsPlainName(std::string_view text) {
    return !text.empty() && text.find("..") == std::string_view::npos &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return IsExtensionCharacter(c) || c == '.'; });
}

// "{a,b,c}" of at least two alternatives, each of which passes plain; empty when it is not.
template <typename Plain>
std::vector<std::string_view> Alternatives(std::string_view text, Plain plain) {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        return {};
    }
    std::vector<std::string_view> alternatives;
    text = text.substr(1, text.size() - 2);
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        const std::string_view one = text.substr(at, comma - at);
        if (!plain(one)) {
            return {};
        }
        alternatives.push_back(one);
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    return alternatives.size() >= 2 ? alternatives : std::vector<std::string_view>{};
}

// Whether a section's glob matches a file by its extension or its whole name alone; adds the
// whole names it names to names. A glob without '/' matches a file in any folder below.
bool SectionByClass(std::string_view section, std::set<std::string>& names) {
    if (section == "*" || section == "**") {
        return true;
    }
    for (const std::string_view any : {"**.", "*."}) {
        if (section.starts_with(any)) {
            const std::string_view extension = section.substr(any.size());
            return IsPlainExtension(extension) ||
                   !Alternatives(extension, IsPlainExtension).empty();
        }
    }
    if (IsPlainName(section)) {
        names.emplace(section);
        return true;
    }
    const std::vector<std::string_view> alternatives = Alternatives(section, IsPlainName);
    for (const std::string_view name : alternatives) {
        names.emplace(name);
    }
    return !alternatives.empty();
}

// How far a section's answers hold. A glob without '/' matches a file in any folder below;
// one with '/' matches "FOLDERS/LAST" where LAST, free of '/' and "**", can only match the file's
// own name, and FOLDERS only its folder.
Sharing SectionSharing(std::string_view section, std::set<std::string>& names) {
    if (section.find_first_of("[];#\\ \t") != std::string_view::npos) {
        return Sharing::kByPath;
    }
    const std::size_t slash = section.rfind('/');
    if (slash == std::string_view::npos) {
        return SectionByClass(section, names) ? Sharing::kByClass : Sharing::kByPath;
    }
    const std::string_view last = section.substr(slash + 1);
    return last.find("**") == std::string_view::npos && SectionByClass(last, names)
               ? Sharing::kByFolderAndClass
               : Sharing::kByPath;
}

// How far the answers of an .editorconfig file's sections hold, read as the library reads it
// (a line that starts with '[' after its blanks opens a section); whatever is not understood
// for certain holds for one file alone.
Sharing ConfigSharing(std::string_view text, std::set<std::string>& names) {
    if (text.find('\0') != std::string_view::npos) {
        return Sharing::kByPath;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    Sharing sharing = Sharing::kByClass;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > kLongestLine) {
            return Sharing::kByPath;
        }
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first == std::string_view::npos || line[first] != '[') {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
        if (line.size() < 2 || line.back() != ']') {
            return Sharing::kByPath;
        }
        sharing = std::max(sharing, SectionSharing(line.substr(1, line.size() - 2), names));
    }
    return sharing;
}

// The kind of a file name under sections that match by class: a name the sections name, or
// else its extension (after the last dot) and whether it is hidden.
std::string ClassOf(const std::string& name, const std::set<std::string>& names) {
    if (names.contains(name)) {
        return "=" + name;
    }
    std::string kind = name.front() == '.' ? "h" : "v";
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        kind += name.substr(dot);
    }
    return kind;
}

#ifdef TARVEL_HAVE_EDITORCONFIG
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}
#endif

#ifdef _WIN32
constexpr std::uint32_t kGenericRead = 0x80000000U;
constexpr std::uint32_t kReadAttributes = 0x80U;
constexpr std::uint32_t kShareAll = 7U;
constexpr std::uint32_t kOpenExisting = 3U;

int OpenForReading(files::SystemCalls& calls, const std::string& path, bool contents) {
    return calls.OpenHandle(files::Widened(path), contents ? kGenericRead : kReadAttributes,
                            kShareAll, kOpenExisting, 0);
}
#else
int OpenForReading(files::SystemCalls& calls, const std::string& path, bool /*contents*/) {
    return calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
}
#endif

bool Exists(files::SystemCalls& calls, const std::string& path) {
#ifdef _WIN32
    const files::UniqueFd file(calls, OpenForReading(calls, path, false));
    return file.valid();
#else
    struct stat status {};
    return calls.Stat(path.c_str(), &status) == 0;
#endif
}

// The whole file; nothing when it cannot be read.
std::optional<std::string> ReadWhole(files::SystemCalls& calls, const std::string& path) {
    const files::UniqueFd file(calls, OpenForReading(calls, path, true));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, kReadSize> buffer{};
    for (;;) {
        const ssize_t got = calls.Read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

#ifdef TARVEL_HAVE_EDITORCONFIG
// The library's handle, destroyed whatever happens.
class Handle {
public:
    Handle() : handle_(editorconfig_handle_init()) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr) {
            editorconfig_handle_destroy(handle_);
        }
    }
    [[nodiscard]] editorconfig_handle get() const { return handle_; }

private:
    editorconfig_handle handle_;
};
#endif

} // namespace

EditorConfig::EditorConfig(files::SystemCalls& calls) : calls_(calls) {
    std::error_code failed;
    current_folder_ = std::filesystem::current_path(failed).string();
    owned_.push_back(std::make_unique<Chain>());
}

EditorConfig::~EditorConfig() = default;

void EditorConfig::SayOnce(std::string line) {
    if (std::find(troubles_.begin(), troubles_.end(), line) == troubles_.end()) {
        troubles_.push_back(std::move(line));
    }
}

EditorConfig::Chain* EditorConfig::ChainOf(const std::string& folder) {
    if (const auto found = chains_.find(folder); found != chains_.end()) {
        return found->second;
    }
    const std::filesystem::path path(folder);
    const std::filesystem::path parent = path.parent_path();
    Chain* above =
        parent.empty() || parent == path ? owned_.front().get() : ChainOf(parent.string());
    Chain* chain = above;
    const std::string config = (path / ".editorconfig").string();
    if (Exists(calls_, config)) {
        auto own = std::make_unique<Chain>();
        own->files = config + '\0' + above->files;
        own->names = above->names;
        const std::optional<std::string> text = ReadWhole(calls_, config);
        own->sharing =
            std::max(above->sharing, text ? ConfigSharing(*text, own->names) : Sharing::kByPath);
        chain = own.get();
        owned_.push_back(std::move(own));
    }
    chains_.emplace(folder, chain);
    return chain;
}

EditorConfigAnswer EditorConfig::Of(const std::string& path) {
    const std::size_t cut = path.find_last_of(kSeparators);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    const std::string given_folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
    auto found_folder = folders_.find(given_folder);
    if (found_folder == folders_.end()) {
        std::filesystem::path folder(given_folder);
        if (folder.is_relative()) {
            folder = std::filesystem::path(current_folder_) / folder;
        }
        folder = folder.lexically_normal();
        std::string normal = folder.string();
        // "/a/b/" and "/a/b/." are "/a/b" as a folder, as the library splits paths.
        while (normal.size() > 1 && kSeparators.find(normal.back()) != std::string_view::npos &&
               folder.has_relative_path()) {
            normal.pop_back();
        }
        Chain* chain = ChainOf(normal);
        found_folder = folders_.emplace(given_folder, Folder{std::move(normal), chain}).first;
    }
    const Folder& folder = found_folder->second;
    Chain* chain = folder.chain;
    if (chain->files.empty()) {
        return {};
    }
    const std::string full =
        folder.path +
        (folder.path.ends_with(kSeparators.front()) ? "" : std::string(1, kSeparators.front())) +
        name;
    std::string key;
    switch (chain->sharing) {
    case Sharing::kByClass:
        key = ClassOf(name, chain->names);
        break;
    case Sharing::kByFolderAndClass:
        key = folder.path + '\0' + ClassOf(name, chain->names);
        break;
    case Sharing::kByPath:
        key = full;
        break;
    }
    if (const auto found = chain->answers.find(key); found != chain->answers.end()) {
        return found->second;
    }
    const EditorConfigAnswer answer = Asked(full);
    chain->answers.emplace(std::move(key), answer);
    return answer;
}

EditorConfigAnswer EditorConfig::Asked(const std::string& path) {
    EditorConfigAnswer answer;
#ifdef TARVEL_HAVE_EDITORCONFIG
    ++library_calls_;
    const Handle handle;
    if (handle.get() == nullptr) {
        SayOnce("the EditorConfig library could not start: .editorconfig files are not read");
        return answer;
    }
    const int parsed = editorconfig_parse(path.c_str(), handle.get());
    if (parsed > 0) {
        const char* file = editorconfig_handle_get_err_file(handle.get());
        SayOnce("the EditorConfig library cannot parse " +
                QuotedName(file != nullptr ? file : ".editorconfig", NameQuoting::kAlways) +
                " (line " + std::to_string(parsed) + "): what it says is not read");
        return answer;
    }
    if (parsed < 0) {
        SayOnce("the EditorConfig library failed on " + QuotedName(path, NameQuoting::kAlways) +
                ": " + editorconfig_get_error_msg(parsed));
        return answer;
    }
    const int count = editorconfig_handle_get_name_value_count(handle.get());
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
        if (name == nullptr || value == nullptr) {
            continue;
        }
        if (EqualIgnoringCase(name, "end_of_line")) {
            answer.line_break = EqualIgnoringCase(value, "lf")     ? WantedLineBreak::kLf
                                : EqualIgnoringCase(value, "crlf") ? WantedLineBreak::kCrLf
                                                                   : WantedLineBreak::kUnspecified;
            answer.cr = EqualIgnoringCase(value, "cr");
        } else if (EqualIgnoringCase(name, "insert_final_newline")) {
            answer.final_line_break = EqualIgnoringCase(value, "true");
        }
    }
#else
    (void)path;
    SayOnce(".editorconfig files are not read: this build has no EditorConfig library");
#endif
    return answer;
}

} // namespace tarvel::app
