#include "webview/LocalWebAppServing.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"

#include <array>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webview
{
namespace
{
constexpr std::array<std::pair<const char*, const char*>, 14> mimeTable{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "application/javascript"},
    {"cjs", "application/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

bool hasParentSegment(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size())
    {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<char>> readWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<char> bytes;
    std::array<char, 65536> chunk;
    for (;;)
    {
        const auto got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0)
        {
            // A folder opens but cannot be read: no resource.
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
    }
    ::close(fd);
    return bytes;
}

bool candidatePasses(const juce::File& candidate)
{
    const auto path = candidate.getFullPathName();
    struct stat info;
    return path.isNotEmpty() && ::access(path.toRawUTF8(), F_OK) == 0 &&
           ::stat(path.toRawUTF8(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A module may be reached through a chain of links (a link to a link in ~/.vst3, say);
// the copy lives beside the real file. Bounded so that a loop of links cannot hang us.
juce::File followLinks(juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();
    return file;
}

juce::String fallbackUrl()
{
    return juce::String(helmdeck::build::hostedWebAppUrl) +
           "/?fallback=1&v=" + juce::String(juce::Time::currentTimeMillis());
}

void anchorForThisModule() {}
} // namespace

std::string mimeTypeForPath(const std::string& relativePath)
{
    const auto dot = relativePath.rfind('.');
    std::string extension = dot == std::string::npos ? relativePath : relativePath.substr(dot + 1);
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [ext, type] : mimeTable)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

std::optional<LocalResource> fetchResource(const std::string& rootFolder, const std::string& requestPath)
{
    std::string rel = (requestPath.empty() || requestPath == "/") ? "/index.html" : requestPath;
    // The path is joined to the root as text: without a leading "/" it would name a sibling
    // of the root folder, and a NUL would cut the name short.
    if (rel.front() != '/')
        rel.insert(0, 1, '/');
    const std::string filePath = rootFolder + rel;

    std::optional<std::vector<char>> bytes;
    if (!hasParentSegment(rel) && rel.find('\0') == std::string::npos)
        bytes = readWholeFile(filePath);

    if (!bytes || bytes->empty())
    {
        diagLog("fetchResource: NOT FOUND: %s -> %s", requestPath.c_str(), filePath.c_str());
        return std::nullopt;
    }

    LocalResource resource{std::move(*bytes), mimeTypeForPath(rel)};
    diagLog("fetchResource: %s (%s, %d bytes)", requestPath.c_str(), resource.mimeType.c_str(),
            static_cast<int>(resource.bytes.size()));
    return resource;
}

juce::String localWebAppUrlForModule(const juce::File& moduleFile)
{
    const auto module = followLinks(moduleFile);
    const auto folder = module.getParentDirectory();
    // A VST3 module sits in Contents/<architecture>/ and its copy in Contents/Resources/. An LV2
    // module sits at the top of its bundle, whose parent is the folder every LV2 bundle shares:
    // a Resources folder there belongs to no bundle, so only the copy beside the module counts.
    const bool insideVst3Contents = folder.getParentDirectory().getFileName() == "Contents";
    if (insideVst3Contents)
    {
        const auto bundleCopy = folder.getParentDirectory().getChildFile("Resources/WebApp/index.html");
        if (candidatePasses(bundleCopy))
            return "file://" + bundleCopy.getFullPathName();
    }
    const auto besideCopy = folder.getChildFile("WebApp/index.html");
    if (candidatePasses(besideCopy))
        return "file://" + besideCopy.getFullPathName();
    return fallbackUrl();
}

juce::String getLocalWebAppUrl()
{
    // Our own shared object, not the host's executable: dladdr on a function of this library.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&anchorForThisModule), &info) == 0 || info.dli_fname == nullptr)
        return fallbackUrl();
    return localWebAppUrlForModule(
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(info.dli_fname)));
}
} // namespace webview
