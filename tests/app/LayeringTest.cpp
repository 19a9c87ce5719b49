// Every #include of the product against the allowed direction of its layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layers, lowest first: a folder may include its own headers and the
// front doors of lower layers only. Within ui/, the window framework is
// lowest, the dialogs build on it, the tool-window folders (code, data,
// trace, connection) stand side by side above those and never include each
// other, and the main window, which places them all, is on top.
struct Layer {
    const char *folder;
    int rank;
};
const Layer kLayers[] = {
    {"platform", 0},       {"foundation", 1},    {"debuginfo", 2},   {"expression", 3},
    {"device", 4},         {"core", 5},          {"script", 6},      {"resources", 7},
    {"ui/framework", 7},   {"ui/dialogs", 8},    {"ui/code", 9},     {"ui/data", 9},
    {"ui/trace", 9},       {"ui/connection", 9}, {"ui/mainwindow", 10}, {"app", 11},
};

// Includes that may point against the direction, each with its reason.
struct Exception {
    const char *from;   // including file
    const char *to;     // included header
    const char *reason;
};
const Exception kExceptions[] = {
    // None today: add a row here, with its reason, rather than weakening the rule.
    {nullptr, nullptr, nullptr},
};

// Longest listed folder the path lies in; null when none.
const Layer *LayerOf(const std::string &path)
{
    const Layer *best = nullptr;
    for (const Layer &l : kLayers) {
        const std::string f = l.folder;
        if ((path == f || path.rfind(f + "/", 0) == 0) && (!best || f.size() > std::string(best->folder).size()))
            best = &l;
    }
    return best;
}

std::string Dir(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsInternal(const std::string &header)
{
    return header.size() > 4 && header.compare(header.size() - 4, 4, "_p.h") == 0;
}

bool IsException(const std::string &from, const std::string &to)
{
    for (const Exception &e : kExceptions)
        if (e.from && from == e.from && to == e.to)
            return true;
    return false;
}

// The include as a path from the source root: folder-qualified as the
// program writes them, else relative to the including file.
std::string Resolve(const std::string &from, const std::string &included)
{
    if (LayerOf(Dir(included)) && included.find('/') != std::string::npos)
        return included;
    return fs::path(Dir(from) + "/" + included).lexically_normal().generic_string();
}

// Empty when the include is allowed, else why not. Tests (tests/<folder>/...)
// may include anything except another folder's internal headers.
std::string CheckInclude(const std::string &from, const std::string &rawIncluded)
{
    const std::string to = Resolve(from, rawIncluded);
    if (IsException(from, to))
        return std::string();
    const bool isTest = from.rfind("tests/", 0) == 0;
    // A test folder (and its sub-folders, such as fuzz/) tests the source folder of the same path.
    const std::string fromFolder = isTest ? Dir(from.substr(6)) : Dir(from);
    const std::string toFolder = Dir(to);
    const bool ownFolder = fromFolder == toFolder || (isTest && fromFolder.rfind(toFolder + "/", 0) == 0);
    if (IsInternal(to) && !ownFolder)
        return "includes another folder's internal header " + to;
    if (isTest)
        return std::string();
    const Layer *src = LayerOf(Dir(from));
    const Layer *dst = LayerOf(Dir(to));
    if (!src)
        return "is in no listed layer";
    if (!dst)
        return std::string();   // generated or build-tree files
    if (src == dst)
        return std::string();
    if (dst->rank >= src->rank)
        return std::string("includes ") + to + " of " + dst->folder + ", which is not below " + src->folder;
    return std::string();
}

struct RuleCase {
    const char *name;
    const char *from;
    const char *included;
    bool allowed;
};
const RuleCase kRuleCases[] = {
    {"lower front door", "device/Device.cpp", "debuginfo/ElfApi.h", true},
    {"own folder's internal header", "device/Device.cpp", "device/DeviceState_p.h", true},
    {"relative include in the same folder", "ui/mainwindow/MainWindow.cpp", "MainWindow.h", true},
    {"upward include", "foundation/Log.cpp", "ui/mainwindow/MainWindow.h", false},
    {"include of the next layer up", "expression/Symbol.cpp", "device/Device.h", false},
    {"another folder's internal header", "core/CoreImage.cpp", "device/JobQueue_p.h", false},
    {"sibling tool-window folders", "ui/code/SourceView.cpp", "ui/data/MemoryView.h", false},
    {"main window over a tool window", "ui/mainwindow/MainWindow.cpp", "ui/trace/TraceWindow.h", true},
    {"dialogs over the framework", "ui/dialogs/Fonts.cpp", "ui/framework/Engine.h", true},
    {"framework over the dialogs", "ui/framework/Window.cpp", "ui/dialogs/Fonts.h", false},
    {"app over everything", "app/Engine.cpp", "core/Core.h", true},
    {"platform sub-folder into its parent", "platform/vexlo/VexloApi.cpp", "platform/WakeEvent.h", true},
    {"platform sub-folder's internal header", "platform/coreplugins/arm/Plugin.cpp", "platform/vexlo/VexloTarget_p.h", false},
    {"test of its own folder's internals", "tests/device/JobQueueTest.cpp", "device/JobQueue_p.h", true},
    {"test of another folder's internals", "tests/core/HostApiTest.cpp", "device/JobQueue_p.h", false},
    {"fuzz target of its folder's internals", "tests/debuginfo/fuzz/ElfOpenFuzz.cpp", "debuginfo/SymRanges_p.h", true},
    {"test of a parent folder's internals", "tests/platform/vexlo/VexloRunTest.cpp", "platform/coreplugins/common/Decode_p.h", false},
};

TEST(Layering, RuleTellsAllowedFromForbiddenIncludes)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.allowed, CheckInclude(c.from, c.included).empty()) << CheckInclude(c.from, c.included);
    }
}

bool IsSourceFile(const fs::path &p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c";
}

// Every quoted include of the files below the folder, as "file: include".
std::vector<std::pair<std::string, std::string>> IncludesBelow(const fs::path &root, const std::string &folder)
{
    static const std::regex kInclude(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<std::pair<std::string, std::string>> out;
    if (!fs::exists(root / folder))
        return out;
    for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
        if (!entry.is_regular_file() || !IsSourceFile(entry.path()))
            continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, kInclude))
                out.emplace_back(rel, m[1].str());
    }
    return out;
}

TEST(Layering, EveryIncludeOfTheProductPointsDownward)
{
    const fs::path root = TAVIX_SOURCE_DIR;
    size_t checked = 0;
    std::ostringstream faults;
    std::vector<std::string> folders;
    for (const Layer &l : kLayers)
        folders.push_back(l.folder);
    folders.push_back("tests");
    for (const std::string &folder : folders) {
        // ui/ is walked through its sub-folders, platform as a whole.
        for (const auto &[file, included] : IncludesBelow(root, folder)) {
            ++checked;
            const std::string why = CheckInclude(file, included);
            if (!why.empty())
                faults << file << ": " << why << "\n";
        }
    }
    EXPECT_GT(checked, 500u) << "the source tree was not found at " << root;
    EXPECT_EQ("", faults.str());
}

TEST(Layering, EveryExceptionIsStillNeeded)
{
    const fs::path root = TAVIX_SOURCE_DIR;
    for (const Exception &e : kExceptions) {
        if (!e.from)
            continue;
        SCOPED_TRACE(e.from);
        EXPECT_TRUE(e.reason && *e.reason) << "an exception without its reason";
        bool found = false;
        for (const auto &[file, included] : IncludesBelow(root, Dir(e.from)))
            found = found || (file == e.from && Resolve(file, included) == e.to);
        EXPECT_TRUE(found) << "exception for an include that no longer exists: " << e.to;
    }
}

} // namespace
