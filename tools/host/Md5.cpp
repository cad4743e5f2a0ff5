#include "Md5.h"

#include <glib.h>

#include <memory>

namespace host
{
// GLib's checksum: GLib comes with the web view already, while JUCE's MD5 would need a module
// (juce_cryptography) that the plug-in does not otherwise use.
std::string md5Hex(const void* data, size_t size)
{
    const std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(G_CHECKSUM_MD5, static_cast<const guchar*>(data), size), &g_free);
    return hex != nullptr ? std::string(hex.get()) : std::string();
}
} // namespace host
