// Feeds arbitrary words to marvek-scan's command line parser, as argv (the
// input cut at NUL bytes), and checks what must always hold: no crash, no
// exception out of the parser, no file made or written, and a command line
// it accepts is one the program can run: a method or a task, its files,
// every setting within its bounds.

#include "command_line.h"
#include "text/value_type.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// The folder the parser runs in: made empty at the start, and it must stay
// so, since parsing writes nothing.
const std::string& Scratch()
{
    static const std::string folder = [] {
        const char* temporary = std::getenv("TMPDIR");
        std::string name = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                           "/marvek-command-line-fuzz-XXXXXX";
        Require(::mkdtemp(name.data()) != nullptr, "a scratch folder");
        // Empty as long as the parser keeps its promise; gone at the end.
        static std::string made;
        made = name;
        std::atexit([] { ::rmdir(made.c_str()); });
        return name;
    }();
    return folder;
}

// The working folder of the fuzzer, which reads its corpus by the names it
// was given: the parser runs in the scratch folder, and this one comes back.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
    {
        Require(::getcwd(Back, sizeof Back) != nullptr, "the working folder");
        Require(::chdir(folder.c_str()) == 0, "the scratch folder is the working folder");
    }
    ~InFolder() { Require(::chdir(Back) == 0, "the working folder comes back"); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char Back[4096];
};

bool Empty(const std::string& folder)
{
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        empty = empty && (name == "." || name == "..");
    }
    ::closedir(entries);
    return empty;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = Scratch();
    const InFolder working(folder);
    std::vector<std::string> words = {"marvek-scan"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < 64) {
        words.push_back(word);
    }
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    CommandLine line;
    std::optional<int> status;
    try {
        status = line.parse(static_cast<int>(words.size()), argv.data());
    } catch (...) {
        Require(false, "no exception leaves the parser");
    }
    Require(Empty(folder), "parsing writes no file");
    if (status) {
        Require(*status == ExitMatches || *status == ExitError, "the parser stops with 0 or 2");
        return 0;
    }
    Require(marvek::ValueType::KnownWidth(line.width), "a width of 1 to 4 or 8");
    Require(line.align == 1 || line.align == 2 || line.align == 4 || line.align == 8, "an alignment of 1, 2, 4 or 8");
    Require(line.threads >= 0 && line.threads <= 8, "0 to 8 threads");
    Require(line.zeroFile == 1 || line.zeroFile == 2, "zero file 1 or 2");
    Require(line.decodedLimit >= 1, "a decoded limit of a byte or more");
    Require(!line.range || line.range->first < line.range->second, "a range that is not empty");
    switch (line.task) {
    case CommandLine::Task::Scan:
        Require(line.method.has_value(), "a scan has a method");
        Require(line.files.size() >= 3, "a scan has two inputs and a report");
        break;
    case CommandLine::Task::Where: Require(line.files.size() == 1, "--where has its state"); break;
    case CommandLine::Task::Patch:
    case CommandLine::Task::Cheat:
        Require(line.files.size() == 2, "--patch and --cheat have a state and OUT");
        Require(line.task != CommandLine::Task::Cheat || !line.cheatFormat.empty(), "--cheat has its format");
        break;
    }
    return 0;
}
