#include "webview/PageOrigin.h"

#include "webview/LocalWebAppServing.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace
{
struct Origin
{
    std::string scheme; // lower case
    std::string host;   // percent-decoded, lower case, an IPv6 literal without its brackets
    int port = -1;      // the scheme's default when the address names none (http, https)
};

struct GFreeDeleter
{
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Only the scheme and the authority decide the origin: the path, query and fragment are cut
// off first (RFC 3986: the authority ends at the first "/", "?" or "#"), so that GLib's strict
// parser judges only the part that matters. An address without an authority has no origin.
std::optional<Origin> originOf(const juce::String& uri)
{
    const auto text = uri.toStdString();
    const auto authorityStart = text.find("://");
    if (authorityStart == std::string::npos)
        return std::nullopt;
    const auto authorityEnd = text.find_first_of("/?#", authorityStart + 3);
    const auto schemeAndAuthority = text.substr(0, authorityEnd);

    gchar* scheme = nullptr;
    gchar* host = nullptr;
    gint port = -1;
    if (!g_uri_split_network(schemeAndAuthority.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, &scheme, &host, &port,
                             nullptr))
        return std::nullopt;
    const GText ownedScheme(scheme);
    const GText ownedHost(host);
    if (scheme == nullptr || host == nullptr)
        return std::nullopt;

    const GText lowerScheme(g_ascii_strdown(scheme, -1));
    const GText lowerHost(g_ascii_strdown(host, -1));
    return Origin{lowerScheme.get(), lowerHost.get(), port};
}
} // namespace

bool isOurPageUri(const juce::String& documentUri, const juce::String& hostedBaseUrl)
{
    const auto document = originOf(documentUri);
    if (!document)
        return false;
    if (document->scheme == webview::resourceScheme)
        return true;

    if (hostedBaseUrl.isEmpty())
        return false;
    const auto hosted = originOf(hostedBaseUrl);
    if (!hosted || hosted->host.empty())
        return false;
    return document->scheme == hosted->scheme && document->host == hosted->host &&
           document->port == hosted->port;
}
