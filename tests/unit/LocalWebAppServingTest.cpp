#include "webview/LocalWebAppServing.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>

namespace
{
using testsupport::TempFolder;

std::string readBridgeLog()
{
    std::ifstream in(helmdeck::diagnostics::bridgeLogPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool logHasLine(const std::string& line)
{
    return readBridgeLog().find("\n" + line + "\n") != std::string::npos;
}

std::string text(const webview::LocalResource& resource)
{
    return std::string(resource.bytes.begin(), resource.bytes.end());
}
} // namespace

TEST(MimeTypes, ByLowerCasedExtension)
{
    const std::pair<const char*, const char*> table[] = {
        {"/index.html", "text/html"},
        {"/a.HTM", "text/html"},
        {"/app.JS", "application/javascript"},
        {"/x.cjs", "application/javascript"},
        {"/s.css", "text/css"},
        {"/d.json", "application/json"},
        {"/i.svg", "image/svg+xml"},
        {"/i.png", "image/png"},
        {"/i.jpg", "image/jpeg"},
        {"/i.JPEG", "image/jpeg"},
        {"/favicon.ico", "image/x-icon"},
        {"/r.txt", "text/plain"},
        {"/f.woff", "font/woff"},
        {"/f.woff2", "font/woff2"},
        {"/data", "application/octet-stream"},
        {"/js", "application/octet-stream"},
        {"/build.2024/app", "application/octet-stream"},
        {"/module.mjs", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [path, type] : table)
        EXPECT_EQ(webview::mimeTypeForPath(path), type) << path;
}

TEST(FetchResource, RootAndEmptyPathServeIndexAndLogThePathAsReceived)
{
    TempFolder folder;
    folder.write("index.html", "<html>hi</html>");
    for (const std::string request : {"/", ""})
    {
        const auto resource = webview::fetchResource(folder.path(), request);
        ASSERT_TRUE(resource.has_value()) << request;
        EXPECT_EQ(text(*resource), "<html>hi</html>");
        EXPECT_EQ(resource->mimeType, "text/html");
        EXPECT_TRUE(logHasLine("fetchResource: " + request + " (text/html, 15 bytes)")) << readBridgeLog();
    }
}

TEST(FetchResource, ServesFilesUnderTheRootWithTheirType)
{
    TempFolder folder;
    folder.write("assets/app.JS", "console.log(1);");
    folder.write("data", "raw");
    folder.write("build.2024/app", "bin");
    folder.write("module.mjs", "export {};");
    folder.write("my%20file.js", "percent");

    const std::pair<const char*, const char*> table[] = {
        {"/assets/app.JS", "application/javascript"},    {"/data", "application/octet-stream"},
        {"/build.2024/app", "application/octet-stream"}, {"/module.mjs", "application/octet-stream"},
        {"/my%20file.js", "application/javascript"},
    };
    for (const auto& [request, type] : table)
    {
        const auto resource = webview::fetchResource(folder.path(), request);
        ASSERT_TRUE(resource.has_value()) << request;
        EXPECT_EQ(resource->mimeType, type) << request;
        EXPECT_EQ(
            text(*resource),
            folder.get().getChildFile(juce::String(request).substring(1)).loadFileAsString().toStdString());
    }
}

TEST(FetchResource, MissingEmptyAndEscapingRequestsAreNotFound)
{
    TempFolder folder;
    folder.write("WebApp/index.html", "");
    folder.write("WebApp/sub/page.html", "<p>");
    folder.write("WebApp/my file.js", "space");
    folder.write("secret.txt", "outside the root");
    folder.write("WebAppx/leak.txt", "sibling folder");
    folder.get().getChildFile("WebApp/folder.js").createDirectory();
    const auto root = folder.path() + "/WebApp";

    const char* requests[] = {
        "/",                     // empty index.html
        "/missing.js",           // no such file
        "/my%20file.js",         // not percent-decoded: no file holds "%20"
        "/../secret.txt",        // a ".." segment
        "/sub/../../secret.txt", // even when it would come back in
        "/sub/..",               // a ".." at the end
        "/folder.js",            // a folder
        "x/leak.txt",            // no leading "/": would name a sibling of the root
    };
    for (const auto* request : requests)
    {
        EXPECT_FALSE(webview::fetchResource(root, request).has_value()) << request;
        const auto expectedPath = root + (request[0] == '/' ? "" : "/") +
                                  (std::string(request) == "/" ? "/index.html" : std::string(request));
        EXPECT_TRUE(logHasLine(std::string("fetchResource: NOT FOUND: ") + request + " -> " + expectedPath))
            << request;
    }
    // Dots inside a segment are just part of a name.
    folder.write("WebApp/..hidden/a..b.txt", "ok");
    EXPECT_TRUE(webview::fetchResource(root, "/..hidden/a..b.txt").has_value());
}

TEST(FetchResource, EveryRequestReadsTheFileAgain)
{
    TempFolder folder;
    folder.write("a.txt", "first");
    EXPECT_EQ(text(*webview::fetchResource(folder.path(), "/a.txt")), "first");
    folder.write("a.txt", "second version");
    EXPECT_EQ(text(*webview::fetchResource(folder.path(), "/a.txt")), "second version");
}

TEST(LocalWebAppUrl, BundleResourcesComeFirstThenTheModuleFolder)
{
    TempFolder folder;
    const auto module = folder.write("Helmdeck.vst3/Contents/x86_64-linux/Helmdeck.so", "elf");
    const auto bundleCopy = folder.write("Helmdeck.vst3/Contents/Resources/WebApp/index.html", "<html>");
    const auto besideCopy = folder.write("Helmdeck.vst3/Contents/x86_64-linux/WebApp/index.html", "<html>");

    EXPECT_EQ(webview::localWebAppUrlForModule(module), "file://" + bundleCopy.getFullPathName());
    bundleCopy.deleteFile();
    EXPECT_EQ(webview::localWebAppUrlForModule(module), "file://" + besideCopy.getFullPathName());

    // A folder named index.html is not a copy of the web app.
    bundleCopy.createDirectory();
    EXPECT_EQ(webview::localWebAppUrlForModule(module), "file://" + besideCopy.getFullPathName());
}

TEST(LocalWebAppUrl, AnLv2ModuleUsesTheCopyInItsOwnBundleOnly)
{
    TempFolder folder;
    // The LV2 folder holds every bundle side by side; the module sits at the top of its bundle.
    const auto module = folder.write("lv2/Helmdeck.lv2/libHelmdeck.so", "elf");
    const auto bundleCopy = folder.write("lv2/Helmdeck.lv2/WebApp/index.html", "<html>");
    // Where a VST3 bundle keeps its copy, relative to the module: here a folder of the shared
    // LV2 folder that no bundle owns.
    folder.write("lv2/Resources/WebApp/index.html", "<html>foreign");

    EXPECT_EQ(webview::localWebAppUrlForModule(module), "file://" + bundleCopy.getFullPathName());
    bundleCopy.deleteFile();
    const auto url = webview::localWebAppUrlForModule(module);
    EXPECT_TRUE(url.startsWith(juce::String(helmdeck::build::hostedWebAppUrl) + "/?fallback=1&v=")) << url;
}

TEST(LocalWebAppUrl, NoCopyGivesTheFallbackUrlWithTheTime)
{
    TempFolder folder;
    const auto module = folder.write("lib/Helmdeck.so", "elf");
    const auto before = juce::Time::currentTimeMillis();
    const auto url = webview::localWebAppUrlForModule(module);
    const auto after = juce::Time::currentTimeMillis();

    const auto prefix = juce::String(helmdeck::build::hostedWebAppUrl) + "/?fallback=1&v=";
    ASSERT_TRUE(url.startsWith(prefix)) << url;
    const auto millis = url.substring(prefix.length());
    EXPECT_TRUE(millis.containsOnly("0123456789")) << url;
    EXPECT_GE(millis.getLargeIntValue(), before);
    EXPECT_LE(millis.getLargeIntValue(), after);
}

TEST(LocalWebAppUrl, AModuleReachedThroughLinksFindsTheCopyBesideItsTarget)
{
    TempFolder folder;
    const auto real = folder.write("real/Contents/x86_64-linux/Helmdeck.so", "elf");
    const auto copy = folder.write("real/Contents/Resources/WebApp/index.html", "<html>");
    // A decoy copy beside the links, which must not be used.
    folder.write("links/Resources/WebApp/index.html", "<html>");
    folder.write("links/x/WebApp/index.html", "<html>");
    folder.get().getChildFile("links/x").createDirectory();
    const auto hop = folder.get().getChildFile("links/x/hop.so");
    const auto link = folder.get().getChildFile("links/x/Helmdeck.so");
    ASSERT_EQ(::symlink(real.getFullPathName().toRawUTF8(), hop.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("hop.so", link.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ(webview::localWebAppUrlForModule(hop), "file://" + copy.getFullPathName());
    EXPECT_EQ(webview::localWebAppUrlForModule(link), "file://" + copy.getFullPathName());
}

#ifdef HELMDECK_TEST_URL_PROBE_MODULE
// The module file is the shared object holding our code, wherever the host itself lives: for
// both bundle layouts, loaded from a planted bundle.
TEST(LocalWebAppUrl, FoundThroughTheLoadedModuleNotTheExecutable)
{
    const std::pair<const char*, const char*> layouts[] = {
        {"Probe.vst3/Contents/x86_64-linux/probe.so", "Probe.vst3/Contents/Resources/WebApp/index.html"},
        {"Probe.lv2/probe.so", "Probe.lv2/WebApp/index.html"},
    };
    for (const auto& [modulePath, copyPath] : layouts)
    {
        TempFolder folder;
        const auto module = folder.get().getChildFile(modulePath);
        module.getParentDirectory().createDirectory();
        ASSERT_TRUE(juce::File(HELMDECK_TEST_URL_PROBE_MODULE).copyFileTo(module));
        const auto copy = folder.write(copyPath, "<html>");

        void* handle = ::dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        using UrlFunction = const char* (*)();
        auto url = reinterpret_cast<UrlFunction>(::dlsym(handle, "helmdeckProbeLocalWebAppUrl"));
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(juce::String::fromUTF8(url()), "file://" + copy.getFullPathName()) << modulePath;
        ::dlclose(handle);
    }
}
#endif
