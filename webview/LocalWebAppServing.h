#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// Finding the copy of the web app that is installed beside the plug-in module, and serving
// its files to the web view on our own resource scheme.
namespace webview
{
// The resource scheme the web view serves the local copy on, and the page address it serves from.
inline constexpr const char* resourceScheme = "helmdeck";
inline constexpr const char* resourceRootUrl = "helmdeck://app/";

struct LocalResource
{
    std::vector<char> bytes;
    std::string mimeType;
};

// The MIME type for a request path, by its lower-cased extension.
std::string mimeTypeForPath(const std::string& relativePath);

// Answers one request on the resource scheme from the root folder (no trailing "/"): "/" and ""
// give index.html; a ".." segment, a missing or an empty file give no resource. Logs each answer.
std::optional<LocalResource> fetchResource(const std::string& rootFolder, const std::string& requestPath);

// "file://" + the path of the local index.html for a module file, or the hosted fallback URL.
// A VST3 module's copy is Contents/Resources/WebApp (then WebApp beside the module); an LV2
// module's copy is WebApp beside it, in its bundle.
juce::String localWebAppUrlForModule(const juce::File& moduleFile);

// The same for the module that holds this code, found through dladdr.
juce::String getLocalWebAppUrl();
} // namespace webview
